#pragma once

// A real ActiveMQ broker on a free loopback port for one benchmark program, and bare STOMP clients
// that show what a message costs without the cloud core.

#include "core/cloud/core/ClientFunctionClass.h"
#include "core/cloud/stomp/TCloudStompClient.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// The broker's port, for every client of the program.
inline quint16 Port = 0;

QString BrokerScript() {
    // The compiler names this file relative to the build folder, the one above this program's.
    std::filesystem::path source(__FILE__);
    if (source.is_relative())
        source = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / source;
    return QString::fromStdString(
        (source.parent_path() / ".." / ".." / "scripts" / "broker.sh").lexically_normal().string());
}

// Runs the event loop until the condition holds; false after the time is up.
template <typename Condition> bool Pump(Condition condition, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// A bare STOMP client on its own socket: what a message costs without the cloud core.
class BareClient {
public:
    explicit BareClient(const QByteArray& name) {
        Stomp.TestConnection = false;
        Stomp.SetServerAddr("127.0.0.1:" + QByteArray::number(Port));
        Stomp.OnSocketCommand = [this](TCloudStompClient*, const QByteArray& command,
                                       const QByteArray& data) {
            if (command == "CONNECT") {
                const QList<QByteArray> parts = data.split(':');
                Socket.connectToHost(QString::fromLatin1(parts.at(0)),
                                     static_cast<quint16>(parts.at(1).toUInt()));
            } else if (command == "SEND") {
                Socket.write(data);
            }
        };
        Stomp.OnReceipt = [this](TCloudStompClient*, const QByteArray&) { ++Receipts; };
        Stomp.OnMessage = [this](TCloudStompClient*, std::unique_ptr<TStompFrame> frame) {
            if (OnBody)
                OnBody(frame->Body);
        };
        QObject::connect(&Socket, &QTcpSocket::connected, [this] {
            Stomp.SocketConnected = true;
            Stomp.OnMySocketConnect();
        });
        QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Stomp.OnMySocketRead(Socket.readAll()); });
        Socket.setObjectName(QString::fromLatin1(name));
        Stomp.DoOpen();
    }
    bool Ready() {
        return Pump([this] { return Stomp.Connected(); });
    }
    bool Subscribe(const QByteArray& topic) {
        const int before = Receipts;
        Stomp.Subscribe(topic, TAckMode::AUTO, QByteArray(), {{"receipt", topic}});
        return Pump([&] { return Receipts > before; });
    }
    void Send(const QByteArray& topic, const QByteArray& body) { Stomp.SendBin(topic, body, "1"); }

    std::function<void(const QByteArray&)> OnBody;

private:
    QTcpSocket Socket;
    TCloudStompClient Stomp;
    int Receipts = 0;
};

// The cloud core's application, doing nothing: the benchmarks measure the core.
struct QuietCloudApplication : ClientFunctionClass {
    CloudJson::Ptr IncomingData(const QString&, const cJSON*) override { return nullptr; }
    void CloudSmsNotification(const QString&, const QString&, const QString&, const QString&) override {}
    void Log(const QString&) override {}
    void Event(int, const QString&, const QString&) override {}
    void SetBrokerServerInfo(const QStringList&, const QString&, const QString&) override {}
    void SetBrokerAccountInfo(const QString&, const QString&) override {}
    QString IncomingFilePath(const QString&) override { return {}; }
    void TransferProgress(const QString&, int) override {}
    void TransferFinished(const QString&, const QString&, const QString&) override {}
};

// Starts the broker in the constructor (printing how long a cold JVM took) and stops it by PID.
class CloudBenchBroker {
public:
    explicit CloudBenchBroker(const char* program) {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            Port = probe.serverPort();
        }
        QProcess script;
        QElapsedTimer started;
        started.start();
        script.start(BrokerScript(), {QStringLiteral("start"), QString::number(Port)});
        script.waitForFinished(120000);
        const qint64 startMs = started.elapsed();
        Status = script.exitCode();
        if (Status != 0) {
            std::fprintf(stderr, "%s: no broker could start (%s); nothing measured\n", program,
                         script.readAllStandardError().trimmed().constData());
            return;
        }
        Pid = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        std::printf("ActiveMQ ready to answer CONNECT %.2f s after start (cold JVM)\n", startMs / 1000.0);
        std::fflush(stdout);
    }
    ~CloudBenchBroker() {
        if (!Pid.isEmpty())
            QProcess::execute(BrokerScript(), {QStringLiteral("stop"), Pid});
    }
    bool Started() const { return !Pid.isEmpty(); }
    // main's exit status when the broker did not start: 0 where Java is missing, 1 otherwise.
    int ExitStatus() const { return Status == 3 ? 0 : 1; }

private:
    QString Pid;
    int Status = 0;
};

} // namespace
