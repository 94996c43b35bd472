/*
 * Tests of the cloud message layer, run through CloudCoreHarness. Deliver wraps a message with the
 * five-byte marker and feeds it in on a topic, while Queue puts raw bytes on RxQueue for
 * ProcessRxTimerEvent to drain. Whatever the core writes is captured as STOMP frames in h.Sent,
 * and its log lines are kept in h.App. Every test that needs a core builds its own harness, so
 * receipt-ids, message numbers and MessageCounter start at zero. Tick advances the core's timers
 * one second at a time, which makes retry schedules testable without waiting.
 */
#include "CloudCoreHarness.h"
#include "core/cloud/core/SearchText.h"

#include <gtest/gtest.h>

namespace {

// Default sender of Ping; the registry test also uses it as the sender that must survive eviction.
const QString MONITOR = QStringLiteral("SIM-01:SERVICE_MONITOR");

// Builds a broadcast Ping with the given MessageID. Its ReturnPath /topic/Sim.Monitor is where the
// tests expect the Ack to be sent, not to the SourceID.
QByteArray Ping(const QString& messageId, const QString& source = MONITOR) {
    return ServiceMessage(QStringLiteral("\"DestinationID\":\"broadcast\",\"SourceID\":\"") + source +
                          QStringLiteral("\",\"ReturnPath\":\"/topic/Sim.Monitor\",\"MessageID\":\"") +
                          messageId +
                          QStringLiteral("\",\"MessageType\":\"Ping\",\"Software\":\"Sim SERVICE_MONITOR\","
                                         "\"SoftwareVersion\":\"1.0\""));
}

// Walks cJSON's child/next sibling chain, so names come out in document order. A null object gives
// an empty list, so a missing PARAMS fails the comparison instead of crashing.
QStringList MemberNames(const cJSON* object) {
    QStringList names;
    for (const cJSON* item = object != nullptr ? object->child : nullptr; item != nullptr; item = item->next)
        names.append(QString::fromLatin1(item->string));
    return names;
}

} // namespace

TEST(CloudMessageLayerTest, ConstructionNamesTheClientAndLogsEachGroup) {
    CloudCoreHarness h;
    EXPECT_EQ(h.Core.SourceID, CloudCoreHarness::SOURCE_ID);
    EXPECT_EQ(h.Core.ReturnPath, CloudCoreHarness::RETURN_PATH);
    EXPECT_EQ(h.App.Lines,
              (QStringList{"CloudMain: Lists loaded", "CloudMain: CloudDatabaseClass loaded",
                           "CloudMain: CloudCommunicationClass loaded", "CloudMain: MainTimer loaded",
                           "CloudMain: ProcessRxTimer loaded", "CloudMainClass Initiated: Unitscope v2.0.16",
                           "Framework version: Nebryn Client Framework v1.0.9 - 2014-07-02"}));
    // These start values are pinned because the retry test zeroes both timers to keep connection
    // handling out of its schedule.
    EXPECT_EQ(h.Core.HostIndex, 255);
    EXPECT_EQ(h.Core.BrokerTimeoutTimer, 80);
    EXPECT_EQ(h.Core.BaseStompConnectionTimer, 1);

    // ClientType is static; the four inputs cover three mapped names and the CLIENT_UNKNOWN
    // fallback for anything else.
    EXPECT_EQ(CloudMainClass::ClientType(QStringLiteral("Korvex Client 2")), "CLIENT_KORVEX2CLIENT");
    EXPECT_EQ(CloudMainClass::ClientType(QStringLiteral("KORVEX")), "CLIENT_KORVEX2SERVER");
    EXPECT_EQ(CloudMainClass::ClientType(QStringLiteral("Update Agent")), "CLIENT_UPDATEAGENT");
    EXPECT_EQ(CloudMainClass::ClientType(QStringLiteral("other")), "CLIENT_UNKNOWN");
}

TEST(CloudMessageLayerTest, SearchTextIgnoresTheCaseOfTheTextAndTakesStarForAnyCharacter) {
    // Results are 1-based positions with 0 for no match: "SERVICE_" is eight characters, so
    // MONITOR starts at 9.
    EXPECT_EQ(SearchText(QStringLiteral("SERVICE_MONITOR"), QStringLiteral("MONITOR")), 9);
    // "Service" is seven characters, so the lower-case "Monitor" is found at 8 although the
    // pattern is upper case.
    EXPECT_EQ(SearchText(QStringLiteral("ServiceMonitor"), QStringLiteral("MONITOR")), 8);
    EXPECT_EQ(SearchText(QStringLiteral("abc"), QStringLiteral("a*c")), 1);
    // An empty pattern matches at the first position instead of failing.
    EXPECT_EQ(SearchText(QStringLiteral("abc"), QString()), 1);
    // With the limits 1 and 6 the seven-letter pattern cannot fit, so the result is 0 even though
    // the text begins with it.
    EXPECT_EQ(SearchText(QStringLiteral("Request.X"), QStringLiteral("Request"), 1, 6),
              0); // must fit before last
    // A pattern longer than the text is no match, not a read past the end.
    EXPECT_EQ(SearchText(QStringLiteral("xx"), QStringLiteral("xxx")), 0);
}

// A ping is acknowledged with an Ack that carries the ping's number and no number of its own, in
// cJSON's formatted layout behind the JSON marker, sent counted to the service's topic.
TEST(CloudMessageLayerTest, APingIsAcknowledgedInTheFormattedEnvelope) {
    CloudCoreHarness h;
    // Deliver adds the marker itself, so the bare Ping is a valid message here.
    h.Deliver(Ping(QStringLiteral("41")));
    ASSERT_EQ(h.Sent.size(), 1);
    const TStompFrame& ack = h.Sent.first();
    // cJSON's formatted print indents with tabs and puts a tab after each colon. The DestinationID
    // is the ping's SourceID, and AckID echoes the ping's MessageID "41".
    const QByteArray expected =
        QByteArray("\x08\x08\x05\x02\x01", 5) +
        "{\n\t\"MESSAGE\":\t{\n"
        "\t\t\"DestinationID\":\t\"SIM-01:SERVICE_MONITOR\",\n"
        "\t\t\"SourceID\":\t\"02-00-00-00-00-01:CLIENT_UNITSCOPE\",\n"
        "\t\t\"ReturnPath\":\t\"/topic/Nebryn.Client.02-00-00-00-00-01:CLIENT_UNITSCOPE\",\n"
        "\t\t\"MessageType\":\t\"Ack\",\n"
        "\t\t\"Software\":\t\"Unitscope v2.0.16\",\n"
        "\t\t\"SoftwareVersion\":\t\"v2.0.16\",\n"
        "\t\t\"AckID\":\t\"41\"\n"
        "\t}\n}";
    EXPECT_EQ(ack.Body, expected);
    // The reply goes to the ping's ReturnPath, not to the sender's ID.
    EXPECT_EQ(ack.GetValue("destination"), "/topic/Sim.Monitor");
    // receipt-id counts frames sent by this core, starting at 0; the second ack below gets 1.
    EXPECT_EQ(ack.GetValue("receipt-id"), "0");
    // content-length covers the whole body, including the five marker bytes.
    EXPECT_EQ(ack.GetValue("content-length"), QByteArray::number(expected.size()));
    EXPECT_TRUE(h.Core.PendingOut.empty()); // acks are not kept
    // The ping registers its sender as a service.
    ASSERT_EQ(h.Core.Services.size(), 1u);

    // The same service again is the same record.
    h.Deliver(Ping(QStringLiteral("42")));
    // A second ping from the same SourceID updates that record instead of adding one.
    EXPECT_EQ(h.Core.Services.size(), 1u);
    EXPECT_EQ(h.Sent.last().GetValue("receipt-id"), "1");
}

TEST(CloudMessageLayerTest, ThePollCarriesItsMembersInEnvelopeOrder) {
    CloudCoreHarness h;
    h.Core.SendCloudPoll(false);
    ASSERT_EQ(h.Sent.size(), 1);
    CloudJson::Ptr root = CloudCoreHarness::Json(h.Sent.first());
    // Key lists are compared, not just values, because the layout of the envelope is checked
    // member by member.
    EXPECT_EQ(MemberNames(root.get()), QStringList{"MESSAGE"});
    const cJSON* message = CloudJson::Object(root.get(), "MESSAGE");
    EXPECT_EQ(MemberNames(message),
              (QStringList{"DestinationID", "SourceID", "ReturnPath", "MessageID", "MessageType", "Software",
                           "SoftwareVersion", "Command", "PARAMS"}));
    EXPECT_EQ(MemberNames(CloudJson::Object(message, "PARAMS")),
              (QStringList{"SessionID", "ComputerName", "Description", "Contact", "ContactNr", "ContactEmail",
                           "IPAddress", "MemoryUsage", "StartTimestamp", "Win64System"}));
    EXPECT_EQ(CloudJson::Text(message, "DestinationID"), "broadcast");
    // The first numbered message of a fresh core gets MessageID 0.
    EXPECT_EQ(CloudJson::Text(message, "MessageID"), "0");
    EXPECT_EQ(h.Sent.first().GetValue("destination"), "/topic/Nebryn.Service.DefaultCloudPathClient");
}

TEST(CloudMessageLayerTest, RequestsAreAnsweredPostsWithoutAnAnswerAreAcknowledged) {
    CloudCoreHarness h;
    const QString head = QStringLiteral("\"DestinationID\":\"") + CloudCoreHarness::SOURCE_ID +
                         QStringLiteral("\",\"SourceID\":\"SIM-02:SERVICE_X\",\"ReturnPath\":\"/topic/X\",");
    // A Request with a known Command is passed to the app, which records it in App.Incoming, and
    // is answered with a Response.
    h.Deliver(ServiceMessage(head + QStringLiteral("\"MessageID\":\"7\",\"MessageType\":\"Request\","
                                                   "\"Command\":\"Request.ClientInfo\"")));
    ASSERT_EQ(h.Sent.size(), 1);
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "MessageType"), "Response");
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "Response"), "Response.ClientInfo");
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "AckID"), "7");
    // A Response carries the request's number as AckID and has no MessageID of its own, like an
    // Ack.
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "MessageID"), "");
    EXPECT_EQ(h.App.Incoming, QStringList{"Request.ClientInfo"});

    // Nothing answers the unknown Post command, so the core falls back to a plain Ack carrying
    // MessageID 8.
    h.Deliver(ServiceMessage(head + QStringLiteral("\"MessageID\":\"8\",\"MessageType\":\"Post\","
                                                   "\"Command\":\"Unknown\"")));
    ASSERT_EQ(h.Sent.size(), 2);
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.last(), "MessageType"), "Ack");
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.last(), "AckID"), "8");
    EXPECT_TRUE(h.App.Logged("No response. Send ACK 1"));
}

TEST(CloudMessageLayerTest, AcknowledgementsReleasePendingMessagesButAckIdZeroReleasesNothing) {
    CloudCoreHarness h;
    // The fourth argument keeps the message in PendingOut until it is acknowledged.
    h.Core.SendCommand(QString(), 101, nullptr, true, QString()); // kept: number 0
    h.Core.SendCommand(QString(), 102, nullptr, true, QString()); // kept: number 1
    ASSERT_EQ(h.Core.PendingOut.size(), 2u);
    const QString head = QStringLiteral("\"DestinationID\":\"broadcast\",\"SourceID\":\"SIM-02:S\","
                                        "\"ReturnPath\":\"/topic/S\",\"MessageType\":\"Ack\",\"AckID\":");
    // An AckID of "0" leaves both messages pending, even though message 0 is waiting.
    h.Deliver(ServiceMessage(head + QStringLiteral("\"0\"")));
    EXPECT_EQ(h.Core.PendingOut.size(), 2u);
    // A bare JSON number is read as the ID; it releases message 1 and leaves message 0 at the
    // front.
    h.Deliver(ServiceMessage(head + QStringLiteral("1"))); // a number where a text belongs still counts
    ASSERT_EQ(h.Core.PendingOut.size(), 1u);
    EXPECT_EQ(h.Core.PendingOut.front()->ID, 0);
    EXPECT_TRUE(h.App.Logged("Cloud Ack Found: 1"));
}

// Sent at 0 s while the socket is down, repeated at 10, 30, 50, 70 and 90 s, dropped at 110 s.
TEST(CloudMessageLayerTest, PendingMessagesAreRetriedOnScheduleThenDropped) {
    // The harness starts with the socket down, so the first send at 0 s never reaches h.Sent.
    CloudCoreHarness h(false);
    h.Core.BaseStompConnectionTimer = 0; // keep connection control quiet
    h.Core.BrokerTimeoutTimer = 0;
    h.Core.SendCommand(QString(), 105, nullptr, true, QString());
    EXPECT_TRUE(h.Sent.isEmpty());
    h.Tick(9);
    // Set through Hooked, so the socket is up before the retry at 10 s.
    h.Hooked->SocketConnected = true; // the broker comes back before the first retry
    h.Tick(120);
    // SentAt holds the tick second at which each frame left: the first retry at 10 s, then one
    // every 20 s.
    EXPECT_EQ(h.SentAt, (QList<int>{10, 30, 50, 70, 90}));
    for (const TStompFrame& frame : h.Sent)
        EXPECT_EQ(frame.GetValue("receipt-id"), "0");
    EXPECT_TRUE(h.Core.PendingOut.empty());
    EXPECT_TRUE(h.App.Logged("IP_OutMessage Retry (5). ID: 0. Type: 105. Path: "
                             "/topic/Nebryn.Service.DefaultCloudPathClient"));
    EXPECT_TRUE(h.App.Logged(
        "IP_OutMessage Timeout: 0. Type: 105. Path: /topic/Nebryn.Service.DefaultCloudPathClient"));
}

TEST(CloudMessageLayerTest, OwnMessagesCountAsBrokerEchoOnlyOnTheOwnTopic) {
    CloudCoreHarness h;
    h.Core.SendCloudPoll(true);
    // Strips the five marker bytes, because Deliver adds them again.
    const QByteArray own = h.Sent.first().Body.mid(5);
    // Set so the test can see the echo clear the broker-timeout state.
    h.Core.BrokerTimeoutReported = true;
    h.Deliver(own, QStringLiteral("/topic/other"));
    EXPECT_TRUE(h.App.Events.isEmpty());
    // Delivered on the core's own topic, the echo resets BrokerTimeoutTimer to 190 and raises one
    // app event.
    h.Deliver(own);
    EXPECT_EQ(h.Core.BrokerTimeoutTimer, 190);
    EXPECT_EQ(h.App.Events, QStringList{"10001||"});
    // The core's own message does not register the core as a service.
    EXPECT_TRUE(h.Core.Services.empty());
}

// Whatever arrives, it is logged and survived, and the message behind it is still handled.
TEST(CloudMessageLayerTest, BadMessagesAreDroppedAndTheNextOneIsStillHandled) {
    CloudCoreHarness h;
    const QByteArray marker("\x08\x08\x05\x02\x01", 5);
    // A 5 MiB SourceID inside otherwise valid JSON is still accepted, which the registry count
    // below shows.
    const QByteArray huge = ServiceMessage(QStringLiteral("\"DestinationID\":\"broadcast\",\"SourceID\":\"") +
                                           QString(5 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\""));
    const QList<QByteArray> bad = {
        QByteArray(),
        Ping(QStringLiteral("1")),                                         // no marker
        QByteArray("\x08\x08\x05\x01\x01", 5) + Ping(QStringLiteral("1")), // format 1
        marker,
        marker + "{not json",
        marker + Ping(QStringLiteral("1")).left(40),
        marker + "[1,2]",
        marker + "{\"OTHER\":{\"a\":\"b\"}}",
        marker + "{\"MESSAGE\":{}}",
        marker + ServiceMessage(QStringLiteral("\"DestinationID\":7,\"SourceID\":8")),
        marker + ServiceMessage(
                     QStringLiteral("\"DestinationID\":\"11-22:CLIENT_UNITSCOPE\",\"SourceID\":\"SIM-9\"")),
        marker + huge,
    };
    // Queue adds no marker, so each item arrives exactly as listed: 12 bad messages, then one good
    // Ping.
    for (const QByteArray& data : bad)
        h.Queue(data);
    h.Queue(marker + Ping(QStringLiteral("77")));
    // One call drains the whole queue; a bad item is logged and skipped, not left blocking the
    // ones behind it.
    h.Core.ProcessRxTimerEvent();
    EXPECT_TRUE(h.Core.RxQueue.empty());
    ASSERT_EQ(h.Sent.size(), 1);
    EXPECT_EQ(CloudCoreHarness::Member(h.Sent.first(), "AckID"), "77");
    EXPECT_EQ(h.Core.Services.size(), 2u); // the monitor, and the one with the 5 MB name
    // The empty item is the one that produces this log line.
    EXPECT_TRUE(h.App.Logged("DataLength == NULL"));
}

TEST(CloudMessageLayerTest, CommandsPreferTheServiceNamedExactly) {
    CloudCoreHarness h;
    // UPDATE2 is added first and also contains the exact name, so the first send proves an exact
    // match wins over order.
    for (const QString& id : {QStringLiteral("SIM:SERVICE_UPDATE2"), QStringLiteral("SIM:SERVICE_UPDATE")}) {
        CloudServiceClass* service = h.Core.AddService(id, nullptr);
        // A non-zero Timeout makes the service count as live for SendCommand.
        service->Timeout = 100;
        service->ReturnPath = QStringLiteral("/topic/") + id;
    }
    h.Core.SendCommand(QStringLiteral("SIM:SERVICE_UPDATE"), 105, nullptr, false, QString());
    ASSERT_EQ(h.Sent.size(), 1);
    EXPECT_EQ(h.Sent.first().GetValue("destination"), "/topic/SIM:SERVICE_UPDATE");
    // A partial name matches both services; the one chosen is checked.
    h.Core.SendCommand(QStringLiteral("UPDATE"), 105, nullptr, false, QString());
    EXPECT_EQ(h.Sent.last().GetValue("destination"), "/topic/SIM:SERVICE_UPDATE2");

    // No live service and no broadcast: nothing goes out.
    h.Core.SendCommand(QStringLiteral("MONITOR"), 101, nullptr, false, QString());
    EXPECT_EQ(h.Sent.size(), 2);
    // The dropped command used no message number, so the counter stays at 2.
    EXPECT_EQ(h.Core.MessageCounter, 2);
}

TEST(CloudMessageLayerTest, ALoginRequestNeverWritesThePasswordToTheLog) {
    CloudCoreHarness h;
    // A live monitor gives the login request a destination.
    h.Core.AddService(QStringLiteral("SIM:SERVICE_MONITOR"), nullptr)->Timeout = 5;
    h.Core.SendLoginRequest(QStringLiteral("tech"), QStringLiteral("s3cret"), QStringLiteral("0"));
    ASSERT_EQ(h.Sent.size(), 1);
    CloudJson::Ptr root = CloudCoreHarness::Json(h.Sent.first());
    const cJSON* params = CloudJson::Object(CloudJson::Object(root.get(), "MESSAGE"), "PARAMS");
    // The password goes on the wire unmasked in PARAMS.
    EXPECT_EQ(CloudJson::Text(params, "Password"), "s3cret");
    EXPECT_FALSE(h.App.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("s3cret")));
    // The logged copy of the JSON shows five asterisks in the formatted layout instead.
    EXPECT_TRUE(h.App.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("\"Password\":\t\"*****\"")));
}

TEST(CloudMessageLayerTest, AMonitorListOfTenThousandServicesKeepsTheRegistryCapped) {
    CloudCoreHarness h;
    QString services;
    for (int i = 0; i < 10000; ++i)
        services += QStringLiteral("{\"SourceID\":\"S%1\",\"Timeout\":\"%2\"},").arg(i).arg(i % 3);
    // Drops the trailing comma so the array stays valid JSON.
    services.chop(1);
    const QString head = QStringLiteral("\"DestinationID\":\"broadcast\",\"SourceID\":\"") + MONITOR +
                         QStringLiteral("\",\"ReturnPath\":\"/topic/M\",\"MessageType\":\"Response\","
                                        "\"Software\":\"SERVICE_MONITOR\",\"Response\":\"Response.Ping\",");
    h.Deliver(ServiceMessage(head + QStringLiteral("\"PARAMS\":{\"StartTimestamp\":\"t\",\"Services\":[") +
                             services + QStringLiteral("]}")));
    // Ten thousand entries leave exactly MAX_SERVICES records.
    EXPECT_EQ(h.Core.Services.size(), static_cast<size_t>(CloudMainClass::MAX_SERVICES));
    EXPECT_NE(h.Core.FindService(MONITOR), nullptr); // the sender is never evicted
    // The last listed entry is present, so a full registry still takes later entries.
    EXPECT_NE(h.Core.FindService(QStringLiteral("S9999")), nullptr);
    EXPECT_TRUE(h.Core.MonitorOnline());

    // A list that is not an array is ignored; the ping is still taken.
    h.Deliver(
        ServiceMessage(head + QStringLiteral("\"PARAMS\":{\"StartTimestamp\":\"t\",\"Services\":\"x\"}")));
    EXPECT_EQ(h.Core.MonitorPath, "/topic/M");
}
