#include "CloudCoreHarness.h"

#include <gtest/gtest.h>

namespace {

const QStringList FOUR_HOSTS = {"alpha:61601", "beta:61601", "alpha:61623", "beta:61623"};

QByteArray MonitorPingReply(const QString& startTimestamp) {
    return ServiceMessage(
        QStringLiteral("\"DestinationID\":\"") + CloudCoreHarness::SOURCE_ID +
        QStringLiteral("\",\"SourceID\":\"SIM:SERVICE_MONITOR\",\"ReturnPath\":\"/topic/M\","
                       "\"MessageType\":\"Response\",\"Software\":\"Sim SERVICE_MONITOR\","
                       "\"Response\":\"Response.Ping\",\"PARAMS\":{\"StartTimestamp\":\"") +
        startTimestamp + QStringLiteral("\",\"MonitorName\":\"Sim monitor\"}"));
}

QByteArray LoginReply(const QString& sessionId) {
    return ServiceMessage(
        QStringLiteral("\"DestinationID\":\"") + CloudCoreHarness::SOURCE_ID +
        QStringLiteral("\",\"SourceID\":\"SIM:SERVICE_MONITOR\",\"ReturnPath\":\"/topic/M\","
                       "\"MessageType\":\"Response\",\"Software\":\"Sim SERVICE_MONITOR\","
                       "\"Response\":\"Response.Login\",\"PARAMS\":{\"SessionID\":\"") +
        sessionId + QStringLiteral("\",\"SubClient\":\"0\"}"));
}

} // namespace

// A broker that never answers: one attempt a minute, host by host, the broker time-out reported
// once, and the socket and client rebuilt at the sixteenth attempt.
TEST(CloudConnectionControlTest, DeadBrokersAreTriedHostByHostAndTheClientIsRebuilt) {
    CloudCoreHarness h(false);
    h.Core.SetBrokerServerInfo(FOUR_HOSTS, QString(), QString());
    TCloudStompClient* first = h.Core.StompClient();
    h.Tick(1 + 60 * 16);
    ASSERT_GE(h.Connects.size(), 16);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(h.Connects.at(i), FOUR_HOSTS.at(i % 4).toLatin1()) << i;
        EXPECT_EQ(h.ConnectAt.at(i), 1 + 60 * i) << i;
    }
    EXPECT_TRUE(h.App.Logged("Cloud (alpha:61623) kill socket")); // the entry of the fifteenth
    EXPECT_NE(h.Core.StompClient(), first);
    // The rebuilt client goes on with the next host one minute after the sixteenth check.
    EXPECT_EQ(h.ConnectAt.at(15), 1 + 60 * 16);
    EXPECT_EQ(h.Connects.at(15), FOUR_HOSTS.at(3).toLatin1());
    EXPECT_EQ(h.App.Events.count(QStringLiteral("10000|beta:61601|")), 1);
}

TEST(CloudConnectionControlTest, NoBrokerHostsMeansNoAttemptAndNoFault) {
    CloudCoreHarness h(false);
    EXPECT_EQ(h.Core.BrokerHostText(), QString()); // HostIndex is still 255
    h.Tick(2);
    EXPECT_TRUE(h.Connects.isEmpty());
    EXPECT_TRUE(h.App.Logged("No broker address"));
    h.Core.ConnectionCheck();
    EXPECT_TRUE(h.Connects.isEmpty());
}

// CONNECTED: subscribe the own topic and poll at once; five seconds later a self-addressed poll.
// Without a monitor the connection is closed 30 s after the attempt and tried again soon after.
TEST(CloudConnectionControlTest, ConnectSubscribePollAndGiveUpWithoutAMonitor) {
    CloudCoreHarness h(false);
    h.Core.SetBrokerServerInfo(FOUR_HOSTS, QString(), QString());
    h.Tick(1);
    ASSERT_EQ(h.Connects, QList<QByteArray>{"alpha:61601"});
    h.AcceptConnection();
    ASSERT_EQ(h.Sent.size(), 3);
    EXPECT_EQ(h.Sent.at(0).output(),
              QByteArray("CONNECT\nlogin:\npasscode:\n\n") + QByteArray(1, '\0') + "\n");
    EXPECT_EQ(h.Sent.at(1).output(), "SUBSCRIBE\ndestination:" + CloudCoreHarness::RETURN_PATH.toLatin1() +
                                         "\nack:auto\nreceipt-id:0\n\n" + QByteArray(1, '\0') + "\n");
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.at(2), "DestinationID"), "broadcast");
    EXPECT_EQ(h.Core.BrokerTimeoutTimer, 70);

    h.Tick(5);
    ASSERT_EQ(h.Sent.size(), 4);
    EXPECT_EQ(h.SentAt.at(3), 6);
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.at(3), "DestinationID"), CloudCoreHarness::SOURCE_ID);
    EXPECT_EQ(h.Sent.at(3).GetValue("destination"), CloudCoreHarness::RETURN_PATH.toLatin1());
    EXPECT_EQ(h.Core.BaseStompConnectionTimer, 90);

    h.Tick(25); // t = 31: the monitor countdown of the attempt runs out
    EXPECT_EQ(h.Sent.last().Command, "DISCONNECT");
    EXPECT_EQ(h.SentAt.last(), 31);
    EXPECT_FALSE(h.Core.Subscribed);
    // Set to 15 in the tick that closed, the countdown loses its first second in that same tick.
    h.Tick(15);
    ASSERT_EQ(h.Connects.size(), 2);
    EXPECT_EQ(h.ConnectAt.at(1), 45);
    EXPECT_EQ(h.Connects.at(1), "beta:61601");
}

TEST(CloudConnectionControlTest, AMonitorKeepsTheConnectionAndARestartEndsTheSession) {
    CloudCoreHarness h(false);
    h.Core.SetBrokerServerInfo(FOUR_HOSTS, QString(), QString());
    h.Tick(1);
    h.AcceptConnection();
    h.Deliver(MonitorPingReply(QStringLiteral("t1")));
    EXPECT_TRUE(h.Core.MonitorOnline());
    EXPECT_EQ(h.Core.MonitorPath, "/topic/M");
    EXPECT_EQ(h.Core.MonitorName, "Sim monitor");
    EXPECT_EQ(h.Core.MonitorTimer, 100);
    h.Tick(60);
    EXPECT_TRUE(h.App.Events.isEmpty());
    EXPECT_EQ(h.Connects.size(), 1);

    h.Core.SessionID = QStringLiteral("S-1");
    h.Deliver(MonitorPingReply(QStringLiteral("t1")));
    EXPECT_EQ(h.Core.AutoLogoutTimer, 240);
    h.Deliver(MonitorPingReply(QStringLiteral("t2")));
    EXPECT_EQ(h.Core.AutoLogoutTimer, 2);
    h.Tick(2);
    EXPECT_TRUE(h.Core.SessionID.isEmpty());
    EXPECT_EQ(h.App.Events, QStringList{"10006|Sim monitor|alpha:61601"});
}

TEST(CloudConnectionControlTest, ARefusedLoginIsReportedOnceUntilOneSucceeds) {
    CloudCoreHarness h;
    h.Deliver(LoginReply(QStringLiteral("0")));
    h.Deliver(LoginReply(QStringLiteral("0")));
    EXPECT_EQ(h.Core.LoginRetryTimer, 300);
    h.Deliver(LoginReply(QStringLiteral("S-9")));
    EXPECT_EQ(h.Core.SessionID, "S-9");
    h.Deliver(LoginReply(QString()));
    EXPECT_EQ(h.App.Events, (QStringList{"10007||", "10004||. SessionID: S-9", "10007||"}));
    // Each reply sends a poll carrying the new session.
    EXPECT_EQ(h.Sent.count(), 4);
}

TEST(CloudConnectionControlTest, AnAckFromTheMonitorLogsInOnceWithTheAccount) {
    CloudCoreHarness h;
    h.Core.SetBrokerAccountInfo(QStringLiteral("tech"), QStringLiteral("pw"));
    h.Core.AddService(QStringLiteral("SIM:SERVICE_MONITOR"), nullptr);
    const QByteArray ack = ServiceMessage(QStringLiteral(
        "\"DestinationID\":\"broadcast\",\"SourceID\":\"SIM:SERVICE_MONITOR\",\"ReturnPath\":\"/topic/M\","
        "\"MessageType\":\"Ack\",\"Software\":\"SERVICE_MONITOR\""));
    h.Deliver(ack);
    h.Deliver(ack);
    ASSERT_EQ(h.Sent.size(), 1);
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "Command"), "Request.Login");
    EXPECT_EQ(h.Core.LoginRetryTimer, 120);
    EXPECT_EQ(h.Core.PendingOut.size(), 1u);
}
