// A settings change of several packets goes one packet per acknowledgement, and the serial routes
// say that they sent nothing.
#include "ConfigTestSupport.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace configtest;

namespace {

// Writer opens one unit as current and records both pacing signals as plain lists. Each
// acknowledgement adds its packet index and change indexes, and each finish adds the text "mac
// acks of total", so the tests compare ordinary values.
struct Writer {
    Writer() {
        // The unit has to exist before it is made current and before any Ack from its MAC is
        // parsed.
        unit = handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        handler.SetCurrentUnit(unit, QString());
        QObject::connect(&handler, &UnitConfigHandlerClass::keyChangePacketAcknowledged,
                         [this](const QString&, int packet, const QList<int>& changes) {
                             acknowledged.append({packet, changes});
                         });
        QObject::connect(&handler, &UnitConfigHandlerClass::keyChangesFinished,
                         [this](const QString& mac, int acks, int total) {
                             finished << QStringLiteral("%1 %2 of %3").arg(mac).arg(acks).arg(total);
                         });
    }
    // Ack hands the handler an entry-less CONFIG_WRITE_ACK packet from the given MAC, as if that
    // unit had answered a write.
    void Ack(const QString& mac = UNIT_MAC) {
        handler.ParseConfig(UnitPacket(mac, QByteArray(), CONFIG_WRITE_ACK), UNIT_IP, 0);
    }
    // Three text changes of about 700 bytes: two fit no packet together, so each needs its own.
    static QList<KeyChange> ThreePacketChanges() {
        // Keys 101, 22 and 40 carry 700 characters each. The tests expect PacketChanges
        // {{0},{1},{2}}: one change per packet, in the order given.
        return {{101, QString(700, QLatin1Char('a')), 0, {}},
                {22, QString(700, QLatin1Char('b')), 0, {}},
                {40, QString(700, QLatin1Char('c')), 0, {}}};
    }

    UnitConfigHandlerClass handler;
    UnitInfoClass* unit = nullptr;
    // sent is declared after handler and takes it at construction, so handler is built first;
    // moving this member above handler would hand it an unbuilt object.
    SentPackets sent{handler};
    QList<QPair<int, QList<int>>> acknowledged;
    QStringList finished;
};

// Reads a big-endian 16-bit counter from the fifth- and fourth-last bytes. A packet ending "00 01
// 03 C8 F0" gives 0x0001.
quint16 CounterOf(const QByteArray& packet) {
    return static_cast<quint16>((static_cast<quint8>(packet.at(packet.size() - 5)) << 8) |
                                static_cast<quint8>(packet.at(packet.size() - 4)));
}

} // namespace

TEST(KeyChangePacing, EachFurtherPacketWaitsForTheAcknowledgementOfTheOneBefore) {
    LogCapture log;
    Writer w;
    // Paced is set because the set needs three packets; a single-packet set leaves it false.
    const KeyChangeResult result =
        w.handler.SendKeyChanges(UNIT_MAC, QString(), Writer::ThreePacketChanges());
    ASSERT_TRUE(result.Ok());
    EXPECT_TRUE(result.Paced);
    EXPECT_EQ(result.PacketChanges, QList<QList<int>>({{0}, {1}, {2}}));
    // Only the first packet is out.
    ASSERT_EQ(w.sent.size(), 1);
    EXPECT_TRUE(w.acknowledged.isEmpty());

    // A read in between takes the next counter value; the next write packet comes after it.
    w.handler.RequestKeyGroup(KeyIds::GROUP_IP);
    // The read goes out at once while the change set waits, so pacing holds back only the set's
    // further write packets.
    ASSERT_EQ(w.sent.size(), 2);
    // Another unit's acknowledgement releases nothing.
    w.handler.FindOrCreateUnit(OTHER_MAC, UNIT_IP);
    w.Ack(OTHER_MAC);
    EXPECT_EQ(w.sent.size(), 2);

    w.Ack();
    ASSERT_EQ(w.sent.size(), 3);
    // The third packet's counter is above the read's, so the counter is taken when a packet is
    // built, not when SendKeyChanges is called.
    EXPECT_GT(CounterOf(w.sent.at(2).Packet), CounterOf(w.sent.at(1).Packet));
    EXPECT_TRUE(EntriesOf(w.sent.at(2).Packet).contains(QByteArray(700, 'b')));
    w.Ack();
    ASSERT_EQ(w.sent.size(), 4);
    EXPECT_TRUE(EntriesOf(w.sent.at(3).Packet).contains(QByteArray(700, 'c')));
    w.Ack();
    EXPECT_EQ(w.sent.size(), 4);
    const QList<QPair<int, QList<int>>> expected = {{0, {0}}, {1, {1}}, {2, {2}}};
    EXPECT_EQ(w.acknowledged, expected);
    EXPECT_EQ(w.finished, QStringList({UNIT_MAC + QStringLiteral(" 3 of 3")}));
    // Once all three acknowledgements have arrived the set is no longer running, so a new set may
    // start.
    EXPECT_FALSE(w.handler.KeyChangesRunning());
    // A late acknowledgement changes nothing.
    w.Ack();
    EXPECT_EQ(w.sent.size(), 4);
    EXPECT_EQ(w.acknowledged.size(), 3);
}

TEST(KeyChangePacing, WithoutAnAcknowledgementFor20SecondsTheRestIsGivenUp) {
    LogCapture log;
    Writer w;
    ASSERT_TRUE(w.handler.SendKeyChanges(UNIT_MAC, QString(), Writer::ThreePacketChanges()).Ok());
    w.Ack();
    ASSERT_EQ(w.sent.size(), 2);
    // Nineteen ticks give nothing up; the twentieth ends the set.
    for (int tick = 0; tick < 19; ++tick)
        w.handler.TimerTick();
    EXPECT_TRUE(w.finished.isEmpty());
    w.handler.TimerTick();
    // "1 of 3" counts acknowledged packets, not the two that were sent.
    EXPECT_EQ(w.finished, QStringList({UNIT_MAC + QStringLiteral(" 1 of 3")}));
    EXPECT_TRUE(log.contains(QStringLiteral("SendKeyChanges(): 1 of 3 packets acknowledged")));
    // The third packet never went, and an acknowledgement now is not taken for it.
    w.Ack();
    EXPECT_EQ(w.sent.size(), 2);
    EXPECT_EQ(w.acknowledged.size(), 1);
    // A new change set can go now.
    EXPECT_TRUE(w.handler.SendKeyChanges(UNIT_MAC, QString(), {{42, QStringLiteral("7"), 8, {}}}).Ok());
}

TEST(KeyChangePacing, OnePacketGoesAtOnceAndASecondSetWaitsForTheFirst) {
    Writer w;
    const KeyChangeResult one =
        w.handler.SendKeyChanges(UNIT_MAC, QString(), {{42, QStringLiteral("7"), 8, {}}});
    ASSERT_TRUE(one.Ok());
    EXPECT_FALSE(one.Paced);
    EXPECT_EQ(one.Packets.size(), 1);
    EXPECT_FALSE(w.handler.KeyChangesRunning());
    w.Ack();
    EXPECT_TRUE(w.acknowledged.isEmpty());
    EXPECT_TRUE(w.finished.isEmpty());

    ASSERT_TRUE(w.handler.SendKeyChanges(UNIT_MAC, QString(), Writer::ThreePacketChanges()).Ok());
    const KeyChangeResult busy =
        w.handler.SendKeyChanges(UNIT_MAC, QString(), {{42, QStringLiteral("8"), 8, {}}});
    // The refusal reports how far the running set has come, here none of its three packets.
    ASSERT_FALSE(busy.Ok());
    EXPECT_TRUE(busy.Refusal->Reason.contains(QStringLiteral("0 of 3 packets acknowledged")));
    // Cancelling raises keyChangesFinished with the acknowledgements so far.
    w.handler.CancelKeyChanges();
    EXPECT_EQ(w.finished, QStringList({UNIT_MAC + QStringLiteral(" 0 of 3")}));
}

TEST(KeyChangePacing, ARestoreKeepsGettingEveryAcknowledgement) {
    Writer w;
    RecordingHooks hooks;
    w.handler.SetHooks(&hooks);
    ASSERT_TRUE(w.handler.SendKeyChanges(UNIT_MAC, QString(), Writer::ThreePacketChanges()).Ok());
    // Restore is switched on only after the paced set has started, so both acknowledgements below
    // reach PurgeRestoreItems and neither releases a paced packet.
    hooks.Restore = true;
    w.Ack();
    w.Ack(); // the restore's own acknowledgement is still handed to it
    EXPECT_EQ(hooks.Calls.count(QStringLiteral("PurgeRestoreItems")), 2);
    // A paced change set does not start while a restore runs: their acknowledgements look alike.
    w.handler.CancelKeyChanges();
    const KeyChangeResult refused =
        w.handler.SendKeyChanges(UNIT_MAC, QString(), Writer::ThreePacketChanges());
    EXPECT_FALSE(refused.Ok());
}

TEST(SerialRoutes, WithoutTheSerialProtocolNothingIsSentAndTheCallerHearsIt) {
    LogCapture log;
    Writer w;
    // The unit is switched to serial after opening, and no hooks are set, unlike the serial cases
    // in UnitConfigHandlerTest where serial requests go to RecordingHooks and succeed.
    w.unit->SocketType = UnitInfoClass::SOCKET_SERIAL;
    QStringList notices;
    QObject::connect(&w.handler, &UnitConfigHandlerClass::requestNotSent,
                     [&notices](const QString& text) { notices << text; });

    // Each of the three routes returns failure, logs one line and raises requestNotSent once,
    // which gives the count of 3 below.
    EXPECT_FALSE(w.handler.RequestKeyGroup(KeyIds::GROUP_IP));
    EXPECT_FALSE(w.handler.PostCommand(KeyIds::COMMAND_REBOOT));
    const KeyChangeResult changes =
        w.handler.SendKeyChanges(UNIT_MAC, QString(), {{4355, QStringLiteral("5"), 8, {}}});
    ASSERT_FALSE(changes.Ok());
    EXPECT_EQ(changes.Refusal->Reason, QStringLiteral("Not sent: serial device"));
    EXPECT_EQ(w.sent.size(), 0);
    EXPECT_EQ(log.count(QStringLiteral("Not sent: serial device")), 3);
    EXPECT_EQ(notices, QStringList(3, QStringLiteral("Not sent: serial device")));
}
