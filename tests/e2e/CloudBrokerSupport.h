#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>

// A real ActiveMQ broker on loopback for one test, started and stopped by PID through
// scripts/broker.sh, so no JVM outlives the test whatever happens in between.
class CloudBroker {
public:
    enum Outcome { Started, NoJava, Failed };

    static QString Script() { return QStringLiteral(QT_TESTCASE_SOURCEDIR "/../scripts/broker.sh"); }

    // A port nothing listens on right now.
    static quint16 FreePort() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return 0;
        return probe.serverPort();
    }

    CloudBroker() = default;
    CloudBroker(const CloudBroker&) = delete;
    CloudBroker& operator=(const CloudBroker&) = delete;
    ~CloudBroker() { Stop(); }

    Outcome Start(const QList<quint16>& ports) {
        QStringList arguments{QStringLiteral("start")};
        for (const quint16 port : ports)
            arguments.append(QString::number(port));
        QProcess script;
        script.start(Script(), arguments);
        // The script returns once every port answers; a cold JVM on a loaded machine is slow.
        if (!script.waitForFinished(90000)) {
            script.kill();
            Error = QStringLiteral("broker.sh did not finish");
            return Failed;
        }
        Error = QString::fromUtf8(script.readAllStandardError());
        if (script.exitCode() == 3)
            return NoJava;
        Pid = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        return script.exitCode() == 0 && !Pid.isEmpty() ? Started : Failed;
    }

    void Stop() {
        if (Pid.isEmpty())
            return;
        QProcess::execute(Script(), {QStringLiteral("stop"), Pid});
        Pid.clear();
    }

    const QString& StartError() const { return Error; }

private:
    QString Pid;
    QString Error;
};

struct CloudCliRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The real program, while this process's event loop keeps the scripted services answering.
inline CloudCliRun RunCloudCli(const QStringList& arguments) {
    QProcess cli;
    cli.setProcessChannelMode(QProcess::SeparateChannels);
    cli.start(QStringLiteral(UNITSCOPE_BINARY_DIR "/src/cli/unitscope-cli"), arguments);
    const bool finished = WaitUntil([&] { return cli.state() == QProcess::NotRunning; }, 30000);
    if (!finished) {
        cli.kill();
        cli.waitForFinished();
    }
    return {finished ? cli.exitCode() : -1, cli.readAllStandardOutput(), cli.readAllStandardError()};
}

// Starts a broker or ends the test: skipped where Java cannot run, failed when it should have.
#define START_CLOUD_BROKER(broker, ports)                                                                    \
    do {                                                                                                     \
        const CloudBroker::Outcome outcome = (broker).Start(ports);                                          \
        if (outcome == CloudBroker::NoJava)                                                                  \
            GTEST_SKIP() << "Java or ActiveMQ is not installed here, so no broker can run: "                 \
                         << (broker).StartError().toStdString();                                             \
        ASSERT_EQ(outcome, CloudBroker::Started) << (broker).StartError().toStdString();                     \
    } while (false)
