#include "CloudBrokerSupport.h"
#include "sim/CloudSimServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CloudCliRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The real program, while this process's event loop keeps the scripted services answering.
CloudCliRun RunCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(UNITSCOPE_BINARY_DIR "/src/cli/unitscope-cli"), arguments);
    const bool finished = WaitUntil([&] { return cli.state() == QProcess::NotRunning; }, 30000);
    if (!finished) {
        cli.kill();
        cli.waitForFinished();
    }
    return {finished ? cli.exitCode() : -1, cli.readAllStandardOutput(), cli.readAllStandardError()};
}

} // namespace

TEST(CloudCliTest, StatusIsOnlineOnlyWhileTheMonitorAnswers) {
    const quint16 port = CloudBroker::FreePort();
    const quint16 dead = CloudBroker::FreePort();
    CloudBroker broker;
    START_CLOUD_BROKER(broker, {port});
    const QString live = QStringLiteral("127.0.0.1:") + QString::number(port);
    const QString brokers = QStringLiteral("127.0.0.1:") + QString::number(dead) + QLatin1Char(',') + live;

    {
        CloudSimServices::Options options;
        options.Broker = live;
        CloudSimServices services(options);
        services.Start();
        ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

        const CloudCliRun run = RunCli({QStringLiteral("--broker"), brokers, QStringLiteral("--json"),
                                        QStringLiteral("cloud"), QStringLiteral("status")});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
        const QJsonArray rows = QJsonDocument::fromJson(run.Out).array();
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        EXPECT_EQ(row.value(QStringLiteral("State")).toString(), QStringLiteral("Online"));
        EXPECT_EQ(row.value(QStringLiteral("Endpoint")).toString(), live);
        EXPECT_EQ(row.value(QStringLiteral("MonitorName")).toString(), CloudSimServices::MONITOR_NAME);
        EXPECT_EQ(row.value(QStringLiteral("MonitorSourceID")).toString(), CloudSimServices::MONITOR_ID);
        // The monitor pinged the client after its poll, and the client answered before leaving.
        EXPECT_TRUE(WaitUntil([&] { return services.PingsAcknowledged == 1; }, 3000));
        EXPECT_EQ(services.Clients.size(), 1);
    }

    CloudSimServices::Options silent;
    silent.Broker = live;
    silent.Silent = true;
    CloudSimServices services(silent);
    services.Start();
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));
    const CloudCliRun run = RunCli({QStringLiteral("--broker"), live, QStringLiteral("--timeout"),
                                    QStringLiteral("1"), QStringLiteral("cloud"), QStringLiteral("status")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("the cloud's monitor service did not answer the poll within 1 s"))
        << run.Err.constData();
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST(CloudCliTest, BadBrokerListsAreRefusedBeforeAnythingIsSent) {
    for (const QString& bad : {QStringLiteral("127.0.0.1"), QStringLiteral("host:0"), QStringLiteral("a:1:b"),
                               QStringLiteral("a:1;b:2"), QStringLiteral("a:1,")}) {
        const CloudCliRun run =
            RunCli({QStringLiteral("--broker"), bad, QStringLiteral("cloud"), QStringLiteral("status")});
        EXPECT_EQ(run.ExitCode, 2) << bad.toStdString();
    }
    const CloudCliRun run =
        RunCli({QStringLiteral("--broker"), QStringLiteral("127.0.0.1:1"), QStringLiteral("cloud")});
    EXPECT_EQ(run.ExitCode, 2);
}
