/*
 * Runs the command-line client's "cloud status" against a local broker and simulated cloud
 * services, and checks how it parses its arguments. The first test starts the broker on one free
 * port and lists a second port, on which nothing listens, ahead of it. Answering services must
 * then give one Online row naming the live endpoint and the monitor, and must see the client
 * acknowledge one ping. Silent services must make the client fail with exit code 1 after its
 * timeout. The second test expects exit code 2 for malformed broker lists and for a bare "cloud"
 * command.
 */
#include "CloudBrokerSupport.h"
#include "sim/CloudSimServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

TEST(CloudCliTest, StatusIsOnlineOnlyWhileTheMonitorAnswers) {
    const quint16 port = CloudBroker::FreePort();
    // The broker starts only on `port`, so `dead` is a listed endpoint that cannot answer.
    const quint16 dead = CloudBroker::FreePort();
    CloudBroker broker;
    START_CLOUD_BROKER(broker, {port});
    const QString live = QStringLiteral("127.0.0.1:") + QString::number(port);
    const QString brokers = QStringLiteral("127.0.0.1:") + QString::number(dead) + QLatin1Char(',') + live;

    {
        // The inner scope ends these services before the silent ones start, so the second run
        // meets only the silent services.
        CloudSimServices::Options options;
        options.Broker = live;
        CloudSimServices services(options);
        services.Start();
        ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

        const CloudCliRun run = RunCloudCli({QStringLiteral("--broker"), brokers, QStringLiteral("--json"),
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
        // The one CLI run is counted as exactly one client.
        EXPECT_EQ(services.Clients.size(), 1);
    }

    CloudSimServices::Options silent;
    silent.Broker = live;
    // The silent services start and become ready but leave the poll unanswered. With "--timeout 1"
    // the client gives up after one second, prints nothing on stdout and exits with 1.
    silent.Silent = true;
    CloudSimServices services(silent);
    services.Start();
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));
    const CloudCliRun run =
        RunCloudCli({QStringLiteral("--broker"), live, QStringLiteral("--timeout"), QStringLiteral("1"),
                     QStringLiteral("cloud"), QStringLiteral("status")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("the cloud's monitor service did not answer the poll within 1 s"))
        << run.Err.constData();
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST(CloudCliTest, BadBrokerListsAreRefusedBeforeAnythingIsSent) {
    // Each value must exit with 2: an entry with no port, port 0, an extra colon part, a semicolon
    // as separator, and a trailing empty entry.
    for (const QString& bad : {QStringLiteral("127.0.0.1"), QStringLiteral("host:0"), QStringLiteral("a:1:b"),
                               QStringLiteral("a:1;b:2"), QStringLiteral("a:1,")}) {
        const CloudCliRun run =
            RunCloudCli({QStringLiteral("--broker"), bad, QStringLiteral("cloud"), QStringLiteral("status")});
        EXPECT_EQ(run.ExitCode, 2) << bad.toStdString();
    }
    // A well-formed broker followed by "cloud" with no subcommand is also answered with exit code
    // 2.
    const CloudCliRun run =
        RunCloudCli({QStringLiteral("--broker"), QStringLiteral("127.0.0.1:1"), QStringLiteral("cloud")});
    EXPECT_EQ(run.ExitCode, 2);
}
