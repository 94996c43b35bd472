#include "CloudBrokerSupport.h"
#include "core/cloud/CloudCoreHarness.h"
#include "core/cloud/stomp/CloudCommunicationClass.h"
#include "sim/CloudSimServices.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The cloud core against a real broker and the scripted services, on a fast clock: each second of
// the core's countdowns passes in a few milliseconds of real time while the sockets work normally.
struct CloudOnBroker {
    FakeCloudApplication App;
    CloudMainClass Core{&App, QStringLiteral("Unitscope v2.0.16"), QStringLiteral("v2.0.16"),
                        CloudMainClass::Options{false, QStringLiteral("02-00-00-00-00-0A")}};
    int Now = 0;
    QList<QPair<int, QString>> Timeline; // (second, log line) of the connection attempts
    QList<int> PollIds;
    QStringList PollAcks; // AckIDs of the monitor's Response.Ping answers

    explicit CloudOnBroker(const QStringList& hosts) {
        Core.SetBrokerServerInfo(hosts, QString(), QString());
        QObject::connect(&Core, &CloudMainClass::messageSent, [this](int id, int code, const QString&) {
            if (code == CloudMainClass::CODE_POLL)
                PollIds.append(id);
        });
        QObject::connect(
            &Core, &CloudMainClass::serviceMessage,
            [this](const QString&, const QString&, const QString& command, const QString& ackId) {
                if (command == QStringLiteral("Response.Ping"))
                    PollAcks.append(ackId);
            });
    }

    // Runs the clock until the condition holds or the seconds are up.
    template <typename Condition> bool RunUntil(Condition condition, int seconds) {
        for (int s = 0; s < seconds; ++s) {
            ++Now;
            const qsizetype before = App.Lines.size();
            Core.CountTimers();
            for (qsizetype i = before; i < App.Lines.size(); ++i)
                if (App.Lines.at(i).startsWith(QStringLiteral("Connecting to CloudHost")))
                    Timeline.append({Now, App.Lines.at(i)});
            for (int k = 0; k < 4; ++k) {
                WaitUntil([&] { return false; }, 3);
                Core.ProcessRxTimerEvent();
            }
            if (condition())
                return true;
        }
        return false;
    }
};

QString Endpoint(quint16 port) {
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

} // namespace

// A dead first endpoint costs one attempt; a minute later the live one connects, the own topic is
// subscribed, the monitor answers the poll, the client answers the monitor's ping, and its
// self-addressed poll comes back through the broker.
TEST(CloudBrokerTest, ConnectsPastADeadEndpointAndTheMonitorAnswers) {
    const quint16 live = CloudBroker::FreePort();
    const quint16 dead = CloudBroker::FreePort();
    CloudBroker broker;
    START_CLOUD_BROKER(broker, {live});
    CloudSimServices::Options options;
    options.Broker = Endpoint(live);
    CloudSimServices services(options);
    services.Start();
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

    CloudOnBroker cloud({Endpoint(dead), Endpoint(live)});
    ASSERT_TRUE(cloud.RunUntil([&] { return cloud.Core.MonitorOnline(); }, 130));
    ASSERT_EQ(cloud.Timeline.size(), 2);
    EXPECT_EQ(cloud.Timeline.at(0), qMakePair(1, QStringLiteral("Connecting to CloudHost: 0. NrOfHosts: 2")));
    EXPECT_EQ(cloud.Timeline.at(1),
              qMakePair(61, QStringLiteral("Connecting to CloudHost: 1. NrOfHosts: 2")));
    EXPECT_EQ(cloud.Core.Communication().SocketConnectError, 0);
    ASSERT_FALSE(cloud.PollIds.isEmpty());
    EXPECT_EQ(cloud.PollAcks.first(), QString::number(cloud.PollIds.first()));
    EXPECT_EQ(cloud.Core.MonitorName, CloudSimServices::MONITOR_NAME);
    EXPECT_EQ(cloud.Core.MonitorDestination, CloudSimServices::MONITOR_ID);
    EXPECT_NE(cloud.Core.FindService(CloudSimServices::UPDATE_ID), nullptr);

    EXPECT_TRUE(cloud.RunUntil(
        [&] { return services.PingsAcknowledged == 1 && cloud.Core.BrokerTimeoutTimer > 100; }, 10));
    EXPECT_TRUE(cloud.App.Logged(QStringLiteral("My own CloudPacket. SourceID: ") + cloud.Core.SourceID));
    EXPECT_TRUE(cloud.App.Events.isEmpty()) << cloud.App.Events.join(QLatin1Char('\n')).toStdString();
}

// The broker goes away under a connected client: it walks the host list and connects again once
// the broker is back, and the monitor is seen again.
TEST(CloudBrokerTest, ReconnectsWhenTheBrokerComesBack) {
    const quint16 port = CloudBroker::FreePort();
    const quint16 dead = CloudBroker::FreePort();
    auto broker = std::make_unique<CloudBroker>();
    START_CLOUD_BROKER(*broker, {port});
    CloudSimServices::Options options;
    options.Broker = Endpoint(port);
    CloudSimServices services(options);
    services.Start();
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

    CloudOnBroker cloud({Endpoint(port), Endpoint(dead)});
    ASSERT_TRUE(cloud.RunUntil([&] { return cloud.Core.MonitorOnline(); }, 30));
    ASSERT_TRUE(
        cloud.RunUntil([&] { return cloud.Core.BaseStompConnectionTimer > 60; }, 10)); // self-poll cycle

    broker->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !cloud.Core.Subscribed; }, 10000));
    EXPECT_FALSE(cloud.Core.MonitorOnline());
    broker = std::make_unique<CloudBroker>();
    START_CLOUD_BROKER(*broker, {port});
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

    cloud.Timeline.clear();
    ASSERT_TRUE(cloud.RunUntil([&] { return cloud.Core.MonitorOnline(); }, 300));
    ASSERT_EQ(cloud.Timeline.size(), 2);
    EXPECT_EQ(cloud.Timeline.at(0).second, QStringLiteral("Connecting to CloudHost: 1. NrOfHosts: 2"));
    EXPECT_EQ(cloud.Timeline.at(1).second, QStringLiteral("Connecting to CloudHost: 0. NrOfHosts: 2"));
    EXPECT_EQ(cloud.Timeline.at(1).first - cloud.Timeline.at(0).first, 60);
}

// Misbehaving services: bad envelopes before every reply, a new monitor start every time and a
// service list of 10,000 entries. The client keeps going and the registry stays capped.
TEST(CloudBrokerTest, SurvivesMisbehavingServices) {
    const quint16 port = CloudBroker::FreePort();
    CloudBroker broker;
    START_CLOUD_BROKER(broker, {port});
    CloudSimServices::Options options;
    options.Broker = Endpoint(port);
    options.Malformed = true;
    options.ChangeTimestamp = true;
    options.ExtraServices = 10000;
    CloudSimServices services(options);
    services.Start();
    ASSERT_TRUE(WaitUntil([&] { return services.IsReady(); }, 10000));

    CloudOnBroker cloud({Endpoint(port)});
    ASSERT_TRUE(cloud.RunUntil([&] { return cloud.Core.MonitorOnline(); }, 30));
    cloud.Core.SessionID = QStringLiteral("S-1"); // a session that the next monitor restart ends
    // Each answer comes with a bad ping reply before it: two more mean the next poll was answered
    // (the first periodic poll follows the monitor countdown of 100 s).
    const qsizetype answered = cloud.PollAcks.size();
    ASSERT_TRUE(cloud.RunUntil([&] { return cloud.PollAcks.size() >= answered + 2; }, 130));
    EXPECT_TRUE(cloud.RunUntil([&] { return cloud.Core.SessionID.isEmpty(); }, 5))
        << cloud.App.Lines.filter(QStringLiteral("Response"))
               .join(QLatin1Char('\n'))
               .left(3000)
               .toStdString();
    EXPECT_LE(cloud.Core.Services.size(), static_cast<size_t>(CloudMainClass::MAX_SERVICES));
    EXPECT_TRUE(cloud.Core.Subscribed);
    EXPECT_TRUE(cloud.App.Logged(QStringLiteral("DataLength == NULL")));
    EXPECT_TRUE(cloud.App.Events.contains(QStringLiteral("10006|") + CloudSimServices::MONITOR_NAME +
                                          QLatin1Char('|') + Endpoint(port)));
}
