/*
 * Drives FirmwareUploadClass by hand through the unit config handler. InitFlashHandler sends a
 * start entry, and each firmware response fed to ParseConfig moves the upload on: START_OK sends
 * the first data packet, and each DATA_OK sends the next one or the final "done" entry. UPDATE_OK
 * or UPDATE_CHKERROR then ends the upload with the finished signal. The Upload fixture opens one
 * unit, records every packet the handler sends and collects each finished signal. Other tests
 * check that an answer out of turn, from another unit or after an end changes nothing, and that
 * TimerTick ends an unanswered wait.
 */
#include "ConfigTestSupport.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace configtest;

namespace {

using State = FirmwareUploadClass::State;

// Builds a firmware response body: the status as two big-endian bytes, then the packet number the
// same way, but only when packet is 0 or more. Status(s, 258) ends in 01 02.
QByteArray Status(quint16 status, int packet = -1) {
    QByteArray body;
    body.append(static_cast<char>(status >> 8));
    body.append(static_cast<char>(status & 0xFF));
    if (packet >= 0) {
        body.append(static_cast<char>(packet >> 8));
        body.append(static_cast<char>(packet & 0xFF));
    }
    return body;
}

// A handler with the unit open and an upload ready to be driven by hand.
struct Upload {
    UnitConfigHandlerClass handler;
    // Records each packet the handler sends, in order; sent.at(i).Packet holds the bytes of the
    // i-th one.
    SentPackets sent{handler};
    UnitInfoClass* unit = nullptr;
    FirmwareUploadClass* upload = nullptr;
    // The state and text of each finished signal, in the order they came.
    QList<State> ends;
    QStringList texts;

    Upload() {
        unit = handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        // The upload acts only on answers from the current unit, as AnswersOfAnotherUnitAreIgnored
        // checks.
        handler.SetCurrentUnit(unit, QString());
        upload = &UnitJobsClass::Of(handler).Firmware();
        QObject::connect(upload, &FirmwareUploadClass::finished,
                         [this](State state, const QString& text) { ends << state, texts << text; });
    }
    void Answer(quint16 status, int packet = -1, const QString& mac = UNIT_MAC) {
        // Wraps the status in a FIRMWARE_RESPONSE packet from mac, received as if it came from the
        // unit's address.
        handler.ParseConfig(UnitPacket(mac, Status(status, packet), FIRMWARE_RESPONSE), UNIT_IP, 0);
    }
    // The firmware entry of a sent packet (after the type byte; no password is set).
    QByteArray EntryOf(qsizetype index) const { return EntriesOf(sent.at(index).Packet); }
    // An entry is a 16-bit key, a 16-bit big-endian length and then the value. This reads bytes 2
    // and 3, so "A0 05 00 02 00 02" gives 2.
    quint16 EntryLength(qsizetype index) const {
        const QByteArray entry = EntryOf(index);
        return static_cast<quint16>((static_cast<quint8>(entry.at(2)) << 8) |
                                    static_cast<quint8>(entry.at(3)));
    }
};

// A tagged file of size bytes for product RDM22SMS, checked against a unit of that name so that it
// is accepted. The size must be at least the 28 bytes of tag text.
FirmwareFileInfo UnitFile(int size) {
    QByteArray bytes = "PRODUCT:RDM22SMS;PVER:4.2.1;";
    bytes.append(QByteArray(size - bytes.size(), '\x42'));
    return FirmwareFileClass::CheckUnitFile(bytes, QStringLiteral("RDM22SMS v4.1.0"));
}

} // namespace

TEST(FirmwareUploadTest, StartEntriesAsTheUnitExpectsThem) {
    Upload u;
    // 70,000 bytes whose 16-bit sum is 0x1234 (18 x 0xFF + 70 = 4660).
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < 18; ++i)
        bytes[i] = '\xFF';
    bytes[18] = 70;
    // The skip flag accepts these tagless bytes, which name no product.
    FirmwareFileInfo file = FirmwareFileClass::CheckUnitFile(bytes, QString(), true);
    ASSERT_EQ(file.Checksum, 0x1234);
    // The start entry has key A0 05 and length 8, then the file size 70,000 as four bytes (00 01
    // 11 70), then the checksum 12 34.
    ASSERT_TRUE(u.upload->InitFlashHandler(file));
    EXPECT_EQ(HexText(u.EntryOf(0)), QStringLiteral("A0 05 00 08 00 00 00 01 11 70 12 34"));
    EXPECT_EQ(static_cast<quint8>(u.sent.at(0).Packet.at(CONFIG_TYPE_OFFSET)), CONFIG_WRITE);

    Upload radio;
    const FirmwareFileInfo radioFile =
        FirmwareFileClass::CheckRadioFile("PRODUCT:Q7 RF;PVER:1.2.3;" + QByteArray(100, 'r'));
    ASSERT_TRUE(radio.upload->InitFlashHandler(radioFile));
    const QByteArray entry = radio.EntryOf(0);
    // The radio start entry uses key 10 43 with a 12-byte value that ends in the three version
    // bytes and a zero.
    EXPECT_EQ(HexText(entry.left(4)), QStringLiteral("10 43 00 0C"));
    EXPECT_EQ(HexText(entry.right(4)), QStringLiteral("01 02 03 00"));
}

TEST(FirmwareUploadTest, WholeUploadPacketByPacket) {
    Upload u;
    QList<QList<qint64>> progress;
    QObject::connect(u.upload, &FirmwareUploadClass::progress,
                     [&](int packets, qint64 sent, qint64 size, int percent) {
                         progress.append({packets, sent, size, percent});
                     });
    QStringList statuses;
    QObject::connect(u.upload, &FirmwareUploadClass::statusChanged,
                     [&](const QString& text) { statuses << text; });
    const FirmwareFileInfo file = UnitFile(2500);
    ASSERT_TRUE(u.upload->InitFlashHandler(file));
    // Nothing but the start entry goes out until START_OK arrives.
    EXPECT_EQ(u.sent.size(), 1);

    u.Answer(FirmwareUploadClass::FIRMWARE_START_OK);
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 0);
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 1);
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 2);
    // The start entry, three data packets and the done entry.
    ASSERT_EQ(u.sent.size(), 5);
    // Three data packets of 1,024, 1,024 and 452 bytes, each behind 00 01 and its number.
    EXPECT_EQ(u.EntryLength(1), 1028);
    EXPECT_EQ(u.EntryLength(2), 1028);
    EXPECT_EQ(u.EntryLength(3), 456);
    EXPECT_EQ(u.EntryOf(3).mid(4, 4), Hex("00 01 00 02"));
    EXPECT_EQ(u.EntryOf(3).mid(8), file.Bytes.mid(2048));
    // The done entry reuses key A0 05, with the two-byte value 00 02.
    EXPECT_EQ(HexText(u.EntryOf(4)), QStringLiteral("A0 05 00 02 00 02"));
    ASSERT_EQ(progress.size(), 3);
    // One progress signal comes per data packet. After two packets, 2,048 of 2,500 bytes are sent,
    // and 2,048 × 100 / 2,500 = 81.92 rounds down to 81.
    EXPECT_EQ(progress[1], (QList<qint64>{2, 2048, 2500, 81}));
    EXPECT_EQ(progress[2], (QList<qint64>{3, 2500, 2500, 100}));
    EXPECT_EQ(statuses,
              (QStringList{QStringLiteral("Sending firmware info..."),
                           QStringLiteral("Uploading new firmware..."), QStringLiteral("Firmware sent")}));
    // Once done is sent, the upload waits for the unit's final answer before it ends.
    EXPECT_EQ(u.upload->CurrentState(), State::WaitingFinal);

    u.Answer(FirmwareUploadClass::FIRMWARE_UPDATE_OK);
    EXPECT_EQ(u.ends, QList<State>{State::Updated});
    EXPECT_EQ(u.texts, QStringList{QStringLiteral("Firmware updated!")});
}

TEST(FirmwareUploadTest, OnlyTheExpectedAnswerIsActedOn) {
    // Each row: how far the upload got (answers given first), then a stray answer that must change
    // nothing: no packet sent, same state.
    struct Case {
        const char* Name;
        int DataAcks; // -1: start not answered; n: START_OK and DATA_OK for packets 0..n-1
        quint16 Status;
        int Packet;
    };
    const Case cases[] = {
        {"data ok before start ok", -1, FirmwareUploadClass::FIRMWARE_DATA_OK, 0},
        {"update ok before start ok", -1, FirmwareUploadClass::FIRMWARE_UPDATE_OK, -1},
        {"start ok twice", 0, FirmwareUploadClass::FIRMWARE_START_OK, -1},
        {"duplicate data ok", 1, FirmwareUploadClass::FIRMWARE_DATA_OK, 0},
        {"data ok for a packet not sent", 1, FirmwareUploadClass::FIRMWARE_DATA_OK, 2},
        {"data ok past the file", 1, FirmwareUploadClass::FIRMWARE_DATA_OK, 60000},
        {"data ok without a number", 1, FirmwareUploadClass::FIRMWARE_DATA_OK, -1},
        {"update ok while sending", 1, FirmwareUploadClass::FIRMWARE_UPDATE_OK, -1},
        {"checksum error while sending", 1, FirmwareUploadClass::FIRMWARE_UPDATE_CHKERROR, -1},
        {"data ok after done", 3, FirmwareUploadClass::FIRMWARE_DATA_OK, 2},
        {"unknown status", 1, 9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Upload u;
        ASSERT_TRUE(u.upload->InitFlashHandler(UnitFile(2500)));
        // Rows with DataAcks −1 stop before START_OK. The others answer the start and then packets
        // 0 to DataAcks−1 in order, so with 2,500 bytes a DataAcks of 3 reaches the done entry.
        if (c.DataAcks >= 0)
            u.Answer(FirmwareUploadClass::FIRMWARE_START_OK);
        for (int n = 0; n < c.DataAcks; ++n)
            u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, n);
        // The sent count and state are taken just before the stray answer, so the checks after it
        // compare against them.
        const qsizetype before = u.sent.size();
        const State state = u.upload->CurrentState();
        u.Answer(c.Status, c.Packet);
        EXPECT_EQ(u.sent.size(), before);
        EXPECT_EQ(u.upload->CurrentState(), state);
        EXPECT_TRUE(u.ends.isEmpty());
    }
}

TEST(FirmwareUploadTest, AnswersOfAnotherUnitAreIgnored) {
    Upload u;
    // A second unit known to the handler sends START_OK, which must not count for the current
    // unit.
    u.handler.FindOrCreateUnit(OTHER_MAC, UNIT_IP);
    ASSERT_TRUE(u.upload->InitFlashHandler(UnitFile(2500)));
    u.Answer(FirmwareUploadClass::FIRMWARE_START_OK, -1, OTHER_MAC);
    EXPECT_EQ(u.sent.size(), 1);
    EXPECT_EQ(u.upload->CurrentState(), State::WaitingStart);
}

TEST(FirmwareUploadTest, ChecksumErrorAfterDone) {
    Upload u;
    ASSERT_TRUE(u.upload->InitFlashHandler(UnitFile(1024)));
    u.Answer(FirmwareUploadClass::FIRMWARE_START_OK);
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 0); // one packet: "done" follows at once
    // Entry 2 is the done entry, sent right after the DATA_OK for packet 0.
    EXPECT_EQ(HexText(u.EntryOf(2)), QStringLiteral("A0 05 00 02 00 02"));
    // UPDATE_CHKERROR after done ends the upload as ChecksumError. While packets are still being
    // sent, the table above shows it is ignored.
    u.Answer(FirmwareUploadClass::FIRMWARE_UPDATE_CHKERROR);
    EXPECT_EQ(u.ends, QList<State>{State::ChecksumError});
    EXPECT_EQ(u.texts, QStringList{QStringLiteral("Firmware update ERROR")});
}

TEST(FirmwareUploadTest, UnansweredDoneTimesOutAfterTwentyTicks) {
    Upload u;
    ASSERT_TRUE(u.upload->InitFlashHandler(UnitFile(1024)));
    u.Answer(FirmwareUploadClass::FIRMWARE_START_OK);
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 0);
    // Nineteen ticks after done are not yet enough; the twentieth ends the wait.
    for (int tick = 0; tick < 19; ++tick)
        u.handler.TimerTick();
    EXPECT_TRUE(u.ends.isEmpty());
    u.handler.TimerTick();
    EXPECT_EQ(u.ends, QList<State>{State::TimedOut});
    EXPECT_EQ(u.texts, QStringList{QStringLiteral("Firmware update timeout")});
    // Nothing is resent, and a late answer changes nothing.
    EXPECT_EQ(u.sent.size(), 3);
    // After the timeout, the count of finished signals stays at one.
    u.Answer(FirmwareUploadClass::FIRMWARE_UPDATE_OK);
    EXPECT_EQ(u.ends.size(), 1);
}

TEST(FirmwareUploadTest, AbortStopsSendingAndASecondUploadIsRefused) {
    Upload u;
    ASSERT_TRUE(u.upload->InitFlashHandler(UnitFile(5000)));
    QString reason;
    // A second InitFlashHandler while an upload is running is refused with a reason.
    EXPECT_FALSE(u.upload->InitFlashHandler(UnitFile(5000), &reason));
    EXPECT_FALSE(reason.isEmpty());
    u.Answer(FirmwareUploadClass::FIRMWARE_START_OK);
    // Abort after START_OK, with packet 0 already sent, reports Aborted at once.
    u.upload->Abort();
    EXPECT_EQ(u.ends, QList<State>{State::Aborted});
    const qsizetype sent = u.sent.size();
    // A DATA_OK that arrives after Abort sends no further packet.
    u.Answer(FirmwareUploadClass::FIRMWARE_DATA_OK, 0);
    EXPECT_EQ(u.sent.size(), sent);
    // Once ended, a new upload may start.
    EXPECT_TRUE(u.upload->InitFlashHandler(UnitFile(5000)));
}

TEST(FirmwareUploadTest, RefusedFilesSendNothing) {
    Upload u;
    // A refused file, whether empty or for a product other than the unit's, is rejected before any
    // entry is sent.
    EXPECT_FALSE(u.upload->InitFlashHandler(FirmwareFileClass::CheckUnitFile(QByteArray(), QString(), true)));
    EXPECT_FALSE(
        u.upload->InitFlashHandler(FirmwareFileClass::CheckUnitFile("PRODUCT:XG;", QStringLiteral("RDM"))));
    EXPECT_EQ(u.sent.size(), 0);
    // At the largest size, bytes × 100 is about 6.7 billion, which is beyond 32 bits. Percent
    // still gives 99, rounded down rather than up to 100.
    EXPECT_EQ(FirmwareUploadClass::Percent(FirmwareFileClass::MAX_FILE_BYTES - 1,
                                           FirmwareFileClass::MAX_FILE_BYTES),
              99);
}
