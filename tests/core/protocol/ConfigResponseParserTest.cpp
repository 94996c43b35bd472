/*
 * Tests how the unit config handler takes config packets apart. Each test wraps entries in an
 * envelope with the shared helpers and passes the bytes to ParseConfig through a Receiver. It then
 * checks what the handler kept: stored keys and inputs, the assembled event log, requests handed
 * to the carrier, hook calls, emitted signals and log lines. Receiver's handler knows one unit and
 * has it open, so each test can contrast the current unit with a second MAC. The fuzz tests damage
 * envelopes and entries. They check that refused packets create no record and that the entry walk
 * stops at the payload boundary.
 */
#include "core/protocol/ConfigResponseParser.h"

#include "ConfigTestSupport.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace configtest;

namespace {

// A handler that has heard of one unit and has it open, with counters on the view signals.
struct Receiver {
    // The unit is made current before any signal is connected, so the counters start at zero in
    // every test, whatever SetCurrentUnit emits.
    Receiver() {
        unit = handler.FindOrCreateUnit(UNIT_MAC, UNIT_IP);
        handler.SetCurrentUnit(unit, QString());
        QObject::connect(&handler, &UnitConfigHandlerClass::settingsChanged, [this]() { ++settings; });
        // Records the MAC of every changed row in order, so tests can check which sender's row was
        // refreshed and how often.
        QObject::connect(&handler, &UnitConfigHandlerClass::unitListChanged,
                         [this](UnitInfoClass* changed) { listed << changed->Mac; });
        QObject::connect(&handler, &UnitConfigHandlerClass::eventLogReady, [this]() { ++eventLogs; });
    }
    // The defaults stand for the open unit's address. ParseConfig stores the ip and socketType it
    // is given as the sender's RemoteIP and SocketType.
    void Receive(const QByteArray& packet, const QString& ip = UNIT_IP, int socketType = 0) {
        handler.ParseConfig(packet, ip, socketType);
    }
    // Both helpers wrap the entries in a valid envelope, so only the sender MAC differs between
    // them.
    void ReceiveFromUnit(const QByteArray& entries) { Receive(UnitPacket(UNIT_MAC, entries)); }
    void ReceiveFromOther(const QByteArray& entries) { Receive(UnitPacket(OTHER_MAC, entries)); }
    // Returns null until the handler has made a record for the second MAC.
    UnitInfoClass* Other() const { return handler.FindUnit(OTHER_MAC); }

    UnitConfigHandlerClass handler;
    UnitInfoClass* unit = nullptr;
    // Declared after handler because members are built in declaration order and SentPackets
    // connects to the handler in its constructor.
    SentPackets sent{handler};
    int settings = 0;
    int eventLogs = 0;
    QStringList listed;
};

// A reply to the discovery request.
QByteArray DiscoveryReplyEntries() {
    // Six entries, so a parsed reply leaves six keys. Key 101 holds the text that several tests
    // read back.
    return Entry(1, Hex("C0 A8 01 32")) + Entry(5, Hex("00 1A 2B 3C 4D 5E")) +
           Entry(105, QByteArray("RDM22 v4.2.1")) + Entry(112, Hex("00 03 01 00")) +
           Entry(117, Hex("00 01 51 80")) + Entry(101, QByteArray("Shop on the corner"));
}

} // namespace

TEST(ConfigResponseParser, KeysAreStoredByTheirType) {
    LogCapture log;
    Receiver r;
    // Thirteen entries. Key 77 is dropped, and key 4099 appears though it was never sent, so
    // thirteen keys are stored as well.
    r.ReceiveFromUnit(Entry(42, Hex("01 02 03")) + Entry(5, Hex("00 1A 2B 3C 4D 5E")) +
                      Entry(4, Hex("01 FF")) + Entry(8, Hex("00 05")) + Entry(44, Hex("00 00 15 1D")) +
                      Entry(1, Hex("C0 A8 01 14")) + Entry(40, QByteArray("host")) +
                      Entry(4608, QByteArray("11*")) + Entry(77, Hex("01")) + Entry(4354, Hex("C8")) +
                      Entry(4865, Hex("00 00 25 80")) + Entry(30, Hex("FF FF FF FF")) +
                      Entry(117, Hex("01 02 03 04 05")));
    struct Stored {
        int Id;
        int Value;
        const char* Data;
    };
    // Listed in storage order. Value holds numbers read big-endian and Data holds raw bytes.
    // Worked values: 00 00 15 1D is 0x151D = 5405, 00 00 25 80 is 9600, and FF FF FF FF read as a
    // signed int is -1.
    const QList<Stored> expected = {
        {42, 66051, ""},             // type 8, three bytes big-endian
        {5, 0, "00 1A 2B 3C 4D 5E"}, // type 100 counts as 0: bytes
        {4, 1, ""},                  // type 1: first byte only
        {8, 5, ""},                  // type 2
        {44, 5405, ""},              // type 5
        {1, 0, "C0 A8 01 14"},       // type 3
        {40, 0, "68 6F 73 74"},      // type 4
        {4099, 0, ""},               // made for the Contact ID "Set To Default" button
        {4608, 0, "31 31 2A"},       // type 0
        {4354, 200, ""},             // type 110
        {4865, 9600, ""},            // type 11
        {30, -1, ""},                // type 108, four bytes
        {117, 0, ""},                // five bytes are no number
    };
    // Checked first so the loop's at(i) stays in range.
    ASSERT_EQ(r.unit->Keys.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const KeyObjectClass* key = r.unit->Keys.at(i);
        SCOPED_TRACE(expected[i].Id);
        EXPECT_EQ(key->Id, expected[i].Id);
        EXPECT_EQ(key->Value, expected[i].Value);
        // Compared as hex text so a failure prints readable bytes.
        EXPECT_EQ(HexText(key->Data), HexText(Hex(expected[i].Data)));
    }
    EXPECT_EQ(r.unit->FindKey(77), nullptr); // not in the key table: dropped
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Config from IP: 192.168.1.50. SocketType: 0")));
    // The first entry starts at 18, and each entry takes four header bytes plus its value. Key 5
    // therefore starts at 18 + 4 + 3 = 25. Adding 10, 6, 6, 8, 8, 8 and 7 in turn brings key 77 to
    // 78.
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Key: 42. DataLength: 3. KeyPos: 18")));
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Key: 5. DataLength: 6. KeyPos: 25")));
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Key: 77. DataLength: 1. KeyPos: 78")));

    // A number key reported again with five bytes becomes 0.
    r.ReceiveFromUnit(Entry(42, Hex("01 02 03 04 05")));
    // Key 42 was stored as a three-byte number, but a five-byte value is no number at all and
    // resets it.
    EXPECT_EQ(r.unit->FindKey(42)->Value, 0);
    r.ReceiveFromUnit(Entry(42, Hex("01 02 03 04")));
    // A four-byte value is accepted for the same key and read big-endian.
    EXPECT_EQ(r.unit->FindKey(42)->Value, 0x01020304);
}

TEST(ConfigResponseParser, DiscoveryReplyCreatesTheUnitAndRefreshesItsRow) {
    LogCapture log;
    Receiver r;
    // Removes the open unit too, so the reply arrives with no unit current and settingsChanged
    // must stay silent.
    r.handler.ClearUnits();
    // Sent from another address and socket type so the test can see both are taken from the call.
    r.Receive(UnitPacket(OTHER_MAC, DiscoveryReplyEntries()), QStringLiteral("10.1.2.3"), 1);
    UnitInfoClass* unit = r.Other();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("New unit. Mac: 00-1A-2B-3C-4D-5F. RemoteIP: 10.1.2.3")));
    EXPECT_EQ(unit->RemoteIP, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(unit->SocketType, 1);
    EXPECT_EQ(unit->Keys.size(), 6);
    EXPECT_EQ(unit->FindKey(101)->DataText(), QStringLiteral("Shop on the corner"));
    EXPECT_EQ(r.listed, QStringList({OTHER_MAC}));
    EXPECT_EQ(r.settings, 0); // no unit is open
    // The payload length counts three bytes beyond the entries, the same rule EntriesOf uses when
    // it cuts the entries out.
    EXPECT_TRUE(log.contains(QStringLiteral("Config Response. PayloadLength: ") +
                             QString::number(3 + DiscoveryReplyEntries().size())));
}

TEST(ConfigResponseParser, RadioAndLogIdsAreHandedOnOnlyForTheCurrentUnit) {
    LogCapture log;
    Receiver r;
    // Key 0x1023 with no value, then key 0xDD whose value starts 01 00 40. For the current unit
    // that header asks for the next log page.
    r.ReceiveFromOther(Entry(0x1023) + Entry(0x00DD, Hex("01 00 40 AA BB")));
    // Both keys are stored as plain keys: 221 starts at 18 + 4 + 0 = 22.
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Key: 4131. DataLength: 0. KeyPos: 18")));
    EXPECT_TRUE(log.contains(QStringLiteral("Parse Key: 221. DataLength: 5. KeyPos: 22")));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("ParseIEEEUnits")).isEmpty());
    // From a unit that is not open, the log page header triggers no request and nothing is
    // accumulated.
    EXPECT_EQ(r.sent.size(), 0); // no event-log page was asked for
    EXPECT_TRUE(r.handler.EventLogAccumulator().isEmpty());

    log.clear();
    r.ReceiveFromUnit(Entry(0x1023));
    // From the open unit, key 0x1023 goes to the radio list parser instead and is no longer logged
    // as a plain key.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("ParseIEEEUnits. KeyLen: 0")).isEmpty());
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Parse Key: 4131")).isEmpty());
}

TEST(ConfigResponseParser, SettingsViewRefreshesOnlyForPlainKeysOfTheCurrentUnit) {
    Receiver r;
    // A single plain key from the open unit refreshes the settings view once.
    r.ReceiveFromUnit(Entry(42, Hex("00 50")));
    EXPECT_EQ(r.settings, 1);
    // Adding key 0x1049 to the reply suppresses the refresh, although key 42 is still stored.
    r.ReceiveFromUnit(Entry(42, Hex("00 51")) + Entry(0x1049));
    EXPECT_EQ(r.settings, 1);
    // The second MAC is not open, so no refresh happens.
    r.ReceiveFromOther(Entry(42, Hex("00 52")));
    EXPECT_EQ(r.settings, 1);
    // Every config response refreshes the sender's row in the unit list.
    EXPECT_EQ(r.listed, QStringList({UNIT_MAC, UNIT_MAC, OTHER_MAC}));
    EXPECT_EQ(r.unit->FindKey(42)->Value, 0x51);
}

TEST(ConfigResponseParser, EventLogInTwoPagesAsksOnceForTheSecondAndSplitsTheEntries) {
    LogCapture log;
    Receiver r;
    // Entry 1: nine fixed bytes with n = 3, then 3 bytes. Entry 2: n = 0. Entry 3 says n = 10 but the
    // log ends 7 bytes early.
    const QByteArray entry1 = Hex("01 02 03 04 05 06 07 08 03 41 42 43");
    const QByteArray entry2 = Hex("11 12 13 14 15 16 17 18 00");
    const QByteArray entry3 = Hex("21 22 23 24 25 26 27 28 0A 61 62 63");
    const QByteArray logBytes = entry1 + entry2 + entry3;

    // The first page carries header 01 00 40 and the first 17 log bytes. 01 marks that more pages
    // follow, and 0x40 is echoed back in the request.
    r.ReceiveFromUnit(Entry(0x00DD, Hex("01 00 40") + logBytes.first(17)));
    ASSERT_EQ(r.sent.size(), 1);
    // The request is key 0x00DD with a two-byte value 0x0040, logged below as Var 64.
    EXPECT_EQ(HexText(EntriesOf(r.sent.at(0).Packet)), QStringLiteral("00 DD 00 02 00 40"));
    EXPECT_TRUE(log.contains(QStringLiteral("RequestShortKey(). Key: 221. Var: 64")));
    EXPECT_TRUE(log.contains(QStringLiteral("Stored 17 bytes of log")));
    EXPECT_EQ(r.eventLogs, 0);
    EXPECT_TRUE(r.unit->EventLog.isEmpty());

    // Header 00 00 00 marks the last page, so no further request goes out and the 33 accumulated
    // bytes are split.
    r.ReceiveFromUnit(Entry(0x00DD, Hex("00 00 00") + logBytes.mid(17)));
    EXPECT_EQ(r.sent.size(), 1);
    EXPECT_EQ(r.eventLogs, 1);
    // Each entry is nine fixed bytes plus the count in its ninth byte: 9 + 3 = 12, then 9 + 0 = 9.
    EXPECT_EQ(r.unit->EventLog, QStringList({QString::fromLatin1(entry1), QString::fromLatin1(entry2),
                                             QString::fromLatin1(entry3)}));
    EXPECT_TRUE(r.handler.EventLogAccumulator().isEmpty());
    // Offsets are 1-based: 1, then 1 + 12 = 13, then 13 + 9 = 22. Entry 3 claims 9 + 10 = 19
    // bytes, but only 33 - 22 + 1 = 12 remain, so it is clipped to 12.
    const QStringList expectedLines = {
        QStringLiteral("Stored 33 bytes of log"),
        QStringLiteral("Offset: 1. LogPostLength: 12. Total Logs: 0"),
        QStringLiteral("LogPost Length: 12"),
        QStringLiteral("Offset: 13. LogPostLength: 9. Total Logs: 1"),
        QStringLiteral("LogPost Length: 9"),
        QStringLiteral("Offset: 22. LogPostLength: 19. Total Logs: 2"),
        QStringLiteral("LogPost Length: 12"),
    };
    // The search starts at the first split line, so earlier log lines that also begin with Stored
    // cannot disturb the comparison.
    const qsizetype first = log.lines().indexOf(expectedLines.first());
    ASSERT_GE(first, 0);
    EXPECT_EQ(log.lines().mid(first).filter(QRegularExpression(QStringLiteral("^(Stored|Offset|LogPost)"))),
              expectedLines);
    // A log reply does not reprint the settings.
    EXPECT_EQ(r.settings, 0);

    // Fewer than nine bytes left over are no entry.
    r.unit->EventLog.clear();
    // A single last page holding entry 2 and then eight bytes, one short of an entry's fixed part.
    r.ReceiveFromUnit(Entry(0x00DD, Hex("00 00 00") + entry2 + Hex("01 02 03 04 05 06 07 08")));
    EXPECT_EQ(r.unit->EventLog, QStringList({QString::fromLatin1(entry2)}));
}

TEST(ConfigResponseParser, InputKeysGoToTheInputNamedByKey150OfTheSameUnit) {
    LogCapture log;
    Receiver r;
    // Before any key 150 there is no input to apply them to.
    r.ReceiveFromUnit(Entry(151, QByteArray("Lost")) + Entry(157, Hex("01")));
    EXPECT_TRUE(r.unit->Inputs.isEmpty());

    // Key 150's text "2" names the input, and keys 151 to 159 fill its fields. 0x28 is read as 40,
    // and 01 02 as 258 for both Analog and Info. Key 160 is sent, but none of the checks below
    // reads it.
    r.ReceiveFromUnit(Entry(150, QByteArray("2")) + Entry(151, QByteArray("Garage")) + Entry(152, Hex("02")) +
                      Entry(153, Hex("01")) + Entry(154, Hex("28")) + Entry(155, Hex("05")) +
                      Entry(156, Hex("0A")) + Entry(157, Hex("01")) + Entry(158, Hex("01 02")) +
                      Entry(159, Hex("01 02")) + Entry(160, QByteArray("zz")));
    ASSERT_EQ(r.unit->Inputs.size(), 1);
    const InputObjectClass* input = r.unit->Inputs.at(0);
    EXPECT_EQ(input->Address, QStringLiteral("2"));
    EXPECT_EQ(input->Text, QStringLiteral("Garage"));
    EXPECT_EQ(input->Type, 2);
    EXPECT_EQ(input->Balance, 1);
    EXPECT_EQ(input->MaxTemp, 40);
    EXPECT_EQ(input->MinTemp, 5);
    EXPECT_EQ(input->Delay, 10);
    EXPECT_EQ(input->Status, 1);
    EXPECT_EQ(input->Analog, 258);
    EXPECT_EQ(input->Info, QStringLiteral("258"));
    EXPECT_TRUE(log.contains(QStringLiteral("New LastParsedInput: 2")));
    // The input named by key 150 also becomes the handler's current input, which is why later
    // replies without key 150 still reach it.
    EXPECT_EQ(r.handler.CurrentInput(), input);

    // A later reply without key 150 still applies to input 2; missing bytes change nothing.
    r.ReceiveFromUnit(Entry(157, Hex("03")) + Entry(152) + Entry(158, Hex("07")));
    EXPECT_EQ(input->Status, 3);
    EXPECT_EQ(input->Type, 2);
    EXPECT_EQ(input->Analog, 258);

    // Another unit's input keys never land in this unit's input.
    r.ReceiveFromOther(Entry(157, Hex("04")) + Entry(151, QByteArray("Other")));
    EXPECT_EQ(input->Status, 3);
    EXPECT_EQ(input->Text, QStringLiteral("Garage"));
    EXPECT_TRUE(r.Other()->Inputs.isEmpty());
}

TEST(ConfigResponseParser, InputInfoIsOneSixteenBitNumber) {
    // The first two bytes are read big-endian: 0x0A02 = 2562. A third byte is ignored, and a
    // single byte gives an empty string.
    EXPECT_EQ(ConfigResponseParser::InputInfoText(Hex("0A 02")), QStringLiteral("2562"));
    EXPECT_EQ(ConfigResponseParser::InputInfoText(Hex("00 19")), QStringLiteral("25"));
    EXPECT_EQ(ConfigResponseParser::InputInfoText(Hex("FF FF 01")), QStringLiteral("65535"));
    EXPECT_EQ(ConfigResponseParser::InputInfoText(Hex("07")), QString());
}

TEST(ConfigResponseParser, WriteAcknowledgementsAndFirmwareResponses) {
    Receiver r;
    RecordingHooks hooks;
    r.handler.SetHooks(&hooks);
    QStringList acked;
    QList<QByteArray> firmware;
    QObject::connect(&r.handler, &UnitConfigHandlerClass::writeAcknowledged,
                     [&](UnitInfoClass* unit) { acked << unit->Mac; });
    QObject::connect(&r.handler, &UnitConfigHandlerClass::firmwareResponse,
                     [&](const QByteArray& packet) { firmware << packet; });

    // A write acknowledgement is reported for the sender whether or not it is the open unit.
    r.Receive(UnitPacket(UNIT_MAC, {}, CONFIG_WRITE_ACK));
    EXPECT_EQ(acked, QStringList({UNIT_MAC}));
    EXPECT_TRUE(hooks.Calls.isEmpty()); // no restore running
    hooks.Restore = true;
    // PurgeRestoreItems is called only while RestoreRunning reports true.
    r.Receive(UnitPacket(OTHER_MAC, {}, CONFIG_WRITE_ACK));
    EXPECT_EQ(acked, QStringList({UNIT_MAC, OTHER_MAC}));
    EXPECT_EQ(hooks.Calls, QStringList({QStringLiteral("PurgeRestoreItems")}));

    const QByteArray fromCurrent = UnitPacket(UNIT_MAC, Hex("00 01 00 05"), FIRMWARE_RESPONSE);
    r.Receive(fromCurrent);
    // Firmware responses are forwarded only from the open unit, and the packet is passed on whole.
    r.Receive(UnitPacket(OTHER_MAC, Hex("00 01 00 05"), FIRMWARE_RESPONSE));
    ASSERT_EQ(firmware.size(), 1);
    EXPECT_EQ(firmware.at(0), fromCurrent);
    // Neither acknowledgements nor firmware responses refresh the settings view or a unit row.
    EXPECT_EQ(r.settings, 0);
    EXPECT_TRUE(r.listed.isEmpty());
}

TEST(ConfigResponseParser, BackupChecksTheFirstEntryThatHasAGroupThenAsksForTheNextItem) {
    Receiver r;
    RecordingHooks hooks;
    r.handler.SetHooks(&hooks);
    r.ReceiveFromUnit(Entry(1, Hex("01 02 03 04")));
    EXPECT_TRUE(hooks.Calls.isEmpty()); // no backup running

    hooks.Backup = true;
    // Key 77 has no backup group and is skipped. Keys 151 and 1 are checked as groups 150 and
    // 0xF000 = 61440, since CheckResult 0 lets checking go on. RequestNextBackupItem follows once.
    r.ReceiveFromUnit(Entry(77, Hex("01")) + Entry(151, QByteArray("x")) + Entry(1, Hex("01 02 03 04")));
    EXPECT_EQ(hooks.Calls,
              QStringList({QStringLiteral("CheckBackupList 150"), QStringLiteral("CheckBackupList 61440"),
                           QStringLiteral("RequestNextBackupItem")}));
    hooks.Calls.clear();
    hooks.CheckResult = 1; // the first check completed an item: no more checks for this packet
    // Key 20 falls in group 0xF001 = 61441. Its check returns 1, so key 180 is never checked, yet
    // the next item is still requested.
    r.ReceiveFromUnit(Entry(20, Hex("01")) + Entry(180, Hex("01")));
    EXPECT_EQ(hooks.Calls, QStringList({QStringLiteral("CheckBackupList 61441"),
                                        QStringLiteral("RequestNextBackupItem")}));

    struct Group {
        int Key;
        int Expected;
    };
    // -1 marks a key with no backup group. Keys from 151 to 169 map to 150, the input key, rather
    // than to an F0xx group.
    for (const Group g : {Group{1, 0xF000},   Group{19, 0xF000},   Group{20, 0xF001},   Group{69, 0xF002},
                          Group{70, -1},      Group{99, -1},       Group{100, 0xF004},  Group{149, 0xF004},
                          Group{150, 0xF005}, Group{151, 150},     Group{169, 150},     Group{170, -1},
                          Group{180, 0xF007}, Group{200, -1},      Group{220, 0xF009},  Group{300, 0xF009},
                          Group{4095, -1},    Group{4096, 0xF010}, Group{8192, 0xF010}, Group{8193, -1}})
        EXPECT_EQ(ConfigResponseParser::BackupGroupOfKey(g.Key), g.Expected) << g.Key;
}

// ---- damaged and hostile packets --------------------------------------------------------------

TEST(ConfigResponseParserFuzz, EveryTruncationIsRefusedAndRecordsNobody) {
    // Each proper prefix of a valid reply, from one byte to one short of the whole, is fed to a
    // fresh Receiver.
    const QByteArray reply = UnitPacket(OTHER_MAC, DiscoveryReplyEntries());
    for (qsizetype length = 1; length < reply.size(); ++length) {
        SCOPED_TRACE(length);
        LogCapture log;
        Receiver r;
        // Comes from the unit's own address, since the Receive defaults are used.
        r.Receive(reply.first(length));
        EXPECT_TRUE(log.contains(QStringLiteral("VerifyConfigPacketChecksum(): FAIL")));
        // Six MAC bytes alone make no unit: only a packet that passed every check does.
        EXPECT_EQ(r.Other(), nullptr);
        EXPECT_FALSE(log.contains(QStringLiteral("New unit. Mac: ") + OTHER_MAC));
        EXPECT_TRUE(r.listed.isEmpty());
    }
}

TEST(ConfigResponseParserFuzz, EachEnvelopeFaultHasItsLogLine) {
    const QByteArray good = UnitPacket(OTHER_MAC, DiscoveryReplyEntries());
    // Read from the length field, which the withLength lambda shows sits big-endian at bytes 15
    // and 16.
    const int n = ConfigEnvelopeClass::PayloadLength(good);
    auto withLength = [&](int length) {
        QByteArray packet = good;
        packet[15] = static_cast<char>(length >> 8);
        packet[16] = static_cast<char>(length & 0xFF);
        return packet;
    };
    // Sums every byte except the last three and writes the 16-bit sum into the two bytes just
    // before the end byte. Cases that change summed bytes stay faulty only in the way they intend.
    auto packetChecksumFixed = [](QByteArray packet) {
        quint16 sum = 0;
        for (qsizetype i = 0; i < packet.size() - 3; ++i)
            sum = static_cast<quint16>(sum + static_cast<quint8>(packet.at(i)));
        packet[packet.size() - 3] = static_cast<char>(sum >> 8);
        packet[packet.size() - 2] = static_cast<char>(sum & 0xFF);
        return packet;
    };
    QByteArray badPacketSum = good;
    // Flips the low bit of the packet checksum's low byte and leaves every other byte sound.
    badPacketSum[badPacketSum.size() - 2] =
        static_cast<char>(badPacketSum.at(badPacketSum.size() - 2) ^ 0x01);
    QByteArray badPayloadSum = good;
    // Offset CONFIG_LENGTH_OFFSET + n is the payload checksum's first byte, as RepairChecksums
    // also assumes. Refixing the packet sum afterwards isolates the payload fault.
    badPayloadSum[CONFIG_LENGTH_OFFSET + n] =
        static_cast<char>(badPayloadSum.at(CONFIG_LENGTH_OFFSET + n) ^ 0x10);
    badPayloadSum = packetChecksumFixed(badPayloadSum);
    // A header and footer around a payload of two bytes: no type byte to go by.
    QByteArray noType = Hex("B0 00 1A 2B 3C 4D 5F 00 00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 F0");
    noType = packetChecksumFixed(noType);

    // Sound in every other way, but the end byte is not 0xF0.
    QByteArray badEnd = good;
    // The end byte lies outside the packet sum, so no refix is needed.
    badEnd[badEnd.size() - 1] = static_cast<char>(0xF1);
    // Likewise with a start byte other than 0xB0.
    QByteArray badStart = good;
    // The start byte is summed, so the packet checksum is refixed afterwards.
    badStart[0] = static_cast<char>(0xB1);
    badStart = packetChecksumFixed(badStart);

    struct Case {
        const char* Name;
        QByteArray Packet;
        const char* Line;
        bool Recorded; // a sound envelope of an unknown type still names its sender
    };
    // The length cases, the doubled packet and the extra F0 byte are all refused at the packet
    // check, so a packet must match its length field exactly.
    const QList<Case> cases = {
        {"packet checksum", badPacketSum, "VerifyConfigPacketChecksum(): FAIL", false},
        {"end byte", badEnd, "VerifyConfigPacketChecksum(): FAIL", false},
        {"start byte", badStart, "VerifyConfigPacketChecksum(): FAIL", false},
        {"payload checksum", badPayloadSum, "DecryptConfigPayload(): FAIL", false},
        {"length one more", packetChecksumFixed(withLength(n + 1)), "VerifyConfigPacketChecksum(): FAIL",
         false},
        {"length one less", packetChecksumFixed(withLength(n - 1)), "VerifyConfigPacketChecksum(): FAIL",
         false},
        {"length 0xFFFF", packetChecksumFixed(withLength(0xFFFF)), "VerifyConfigPacketChecksum(): FAIL",
         false},
        {"length 0", packetChecksumFixed(withLength(0)), "VerifyConfigPacketChecksum(): FAIL", false},
        {"two packets in one read", good + good, "VerifyConfigPacketChecksum(): FAIL", false},
        {"trailing byte", good + Hex("F0"), "VerifyConfigPacketChecksum(): FAIL", false},
        {"no type byte", noType, "DecryptConfigPayload(): FAIL", false},
        {"unknown type", UnitPacket(OTHER_MAC, DiscoveryReplyEntries(), 0x07), "Unknown Config Response",
         true},
        {"a read request", UnitPacket(OTHER_MAC, DiscoveryReplyEntries(), CONFIG_READ),
         "Unknown Config Response", true},
        {"a write request", UnitPacket(OTHER_MAC, DiscoveryReplyEntries(), CONFIG_WRITE),
         "Unknown Config Response", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LogCapture log;
        Receiver r;
        // Sent from a distinct address and socket type so the recorded cases can show both were
        // taken.
        r.Receive(c.Packet, QStringLiteral("10.9.9.9"), 1);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.Line)));
        if (!c.Recorded) {
            EXPECT_EQ(r.Other(), nullptr);
        } else {
            ASSERT_NE(r.Other(), nullptr);
            EXPECT_EQ(r.Other()->RemoteIP, QStringLiteral("10.9.9.9"));
            EXPECT_EQ(r.Other()->SocketType, 1);
            EXPECT_TRUE(r.Other()->Keys.isEmpty());
        }
        EXPECT_TRUE(r.listed.isEmpty());
        // No case, refused or of unknown type, reaches the parser's error path.
        EXPECT_FALSE(log.contains(QStringLiteral("ParseConfig Error")));
    }
}

TEST(ConfigResponseParserFuzz, AnEntryRunningPastThePayloadEndsTheWalk) {
    struct Case {
        const char* Name;
        QByteArray Entries;
        int Stored; // entries kept before the walk ended
        int EndPosition;
    };
    // Starts at 18 and takes 4 + 2 bytes, so any fault after it is met at 24.
    const QByteArray first = Entry(42, Hex("00 50"));
    // In order, the faults are: a claimed 0x32 = 50 bytes with three present; 0xFFFF with one
    // present; an id with no length; a lone byte. The last case claims nine bytes where two
    // follow, so the walk ends at 18.
    const QList<Case> cases = {
        {"value longer than what is left", first + Hex("00 65 00 32 41 42 43"), 1, 24},
        {"length 0xFFFF", first + Hex("00 65 FF FF 41"), 1, 24},
        {"entry header cut after its id", first + Hex("00 65"), 1, 24},
        {"one stray byte", first + Hex("00"), 1, 24},
        {"first entry already too long", Hex("00 2A 00 09 00 50"), 0, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LogCapture log;
        Receiver r;
        r.ReceiveFromUnit(c.Entries);
        EXPECT_EQ(r.unit->Keys.size(), c.Stored);
        EXPECT_EQ(r.unit->FindKey(101), nullptr);
        // The payload length is the entries plus three, as in the discovery test.
        const int n = 3 + static_cast<int>(c.Entries.size());
        EXPECT_TRUE(log.contains(QStringLiteral("Key entry runs past the payload. Walk ended. KeyPos: %1. "
                                                "PayloadLength: %2")
                                     .arg(c.EndPosition)
                                     .arg(n)));
        // What was complete still counts as a reply.
        EXPECT_EQ(r.listed, QStringList({UNIT_MAC}));
    }

    // A log page or radio list with a lying length is never handed to its parser.
    LogCapture log;
    Receiver r;
    // Key 0xDD claims 0x10 = 16 bytes with only three following. Had its page header been passed
    // on, a request would have gone out.
    r.ReceiveFromUnit(Hex("00 DD 00 10 01 00 40"));
    // Key 0x1023 claims 0x0100 = 256 bytes with two following.
    r.ReceiveFromUnit(Hex("10 23 01 00 00 01"));
    EXPECT_EQ(r.sent.size(), 0);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("ParseIEEEUnits")).isEmpty());
}

TEST(ConfigResponseParserFuzz, MutatedRepliesNeverCrashOrTouchAnotherUnit) {
    // Replies carrying every kind of entry the parser knows, from the open unit.
    const QByteArray entries = DiscoveryReplyEntries() + Entry(150, QByteArray("1")) +
                               Entry(151, QByteArray("Door")) + Entry(158, Hex("01 02")) +
                               Entry(0x00DD, Hex("00 00 00 01 02 03 04 05 06 07 08 01 41")) +
                               Entry(0x1023, Hex("00 00")) + Entry(0x1034, Hex("01 00 04 41 42 43 44")) +
                               Entry(0x1049, QByteArray(16, '\x01')) + Entry(0x104C, QByteArray(7, '\x02')) +
                               Entry(0x104D, QByteArray(8, '\x03')) + Entry(0x00E2, QByteArray(13, '\x04')) +
                               Entry(4608, QByteArray("x"));
    const QByteArray base = UnitPacket(UNIT_MAC, entries);

    Receiver r;
    // A second record with one known key. Any change to it afterwards would mean a mutated reply
    // reached the wrong unit.
    UnitInfoClass* bystander = r.handler.FindOrCreateUnit(QStringLiteral("AA-AA-AA-AA-AA-AA"), QString());
    bystander->SetKeyValue(42, 7);
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed, so all 3000 rounds repeat exactly on
    // every run. Each call yields 16 bits, taken from bit 8 upward.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int round = 0; round < 3000; ++round) {
        QByteArray packet = base;
        // Between one and six bytes are overwritten each round.
        const int flips = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < flips; ++i) {
            // Leave the MAC alone so every mutation lands on the open unit.
            const qsizetype at = 7 + next() % (packet.size() - 7);
            packet[at] = static_cast<char>(next() & 0xFF);
        }
        if (next() % 4 == 0)
            packet.truncate(1 + next() % packet.size());
        // Most rounds get valid checksums, so the entry walk sees the damage.
        if (next() % 4 != 0)
            RepairChecksums(packet);
        r.Receive(packet);
        // The handler must be intact afterwards: an unmodified reply is still parsed in full.
        if (round % 500 == 0) {
            r.Receive(base);
            EXPECT_EQ(r.unit->FindKey(101)->DataText(), QStringLiteral("Shop on the corner"));
        }
    }
    EXPECT_EQ(bystander->Keys.size(), 1);
    EXPECT_EQ(bystander->FindKey(42)->Value, 7);
    EXPECT_TRUE(bystander->Inputs.isEmpty());
    // No mutation may add a record: only the open unit and the bystander exist.
    EXPECT_EQ(r.handler.Units().size(), 2u);
}

TEST(ConfigResponseParser, AUnitListClearedFromASignalEndsTheParseSafely) {
    // A view that starts a new scan when a row changes, and a carrier that does so when a request
    // goes out: the record being parsed is destroyed under the parser's feet.
    {
        Receiver r;
        // The handler is the context object, so the lambda runs during ParseConfig and ClearUnits
        // removes the record that is being filled.
        QObject::connect(&r.handler, &UnitConfigHandlerClass::unitListChanged, &r.handler,
                         [&r]() { r.handler.ClearUnits(); });
        r.ReceiveFromUnit(Entry(42, Hex("00 50")));
        EXPECT_TRUE(r.handler.Units().empty());
        // Parsing stops once the record is gone, so no settings refresh follows.
        EXPECT_EQ(r.settings, 0);
    }
    {
        Receiver r;
        // The log page header in the reply below makes the handler send a request, and that send
        // clears the list before key 42 is reached.
        QObject::connect(&r.handler, &UnitConfigHandlerClass::sendPacket, &r.handler,
                         [&r]() { r.handler.ClearUnits(); });
        r.ReceiveFromUnit(Entry(0x00DD, Hex("01 00 40 01 02 03")) + Entry(42, Hex("00 50")));
        EXPECT_TRUE(r.handler.Units().empty());
        // The walk ends before the reply's row update. From here on r.unit is not used, and
        // lookups go through FindUnit.
        EXPECT_TRUE(r.listed.isEmpty());
        // The next reply makes a fresh record.
        r.ReceiveFromUnit(Entry(42, Hex("00 51")));
        ASSERT_NE(r.handler.FindUnit(UNIT_MAC), nullptr);
        EXPECT_EQ(r.handler.FindUnit(UNIT_MAC)->FindKey(42)->Value, 0x51);
    }
}

TEST(ConfigResponseParser, TheUnitListStopsGrowingAt10000Records) {
    Receiver r;
    // Starts from the records already present, so the list ends at exactly MAX_UNIT_RECORDS. Each
    // filler gets a distinct MAC from i in five hex digits.
    for (int i = static_cast<int>(r.handler.Units().size()); i < UnitConfigHandlerClass::MAX_UNIT_RECORDS;
         ++i)
        ASSERT_NE(r.handler.FindOrCreateUnit(QStringLiteral("02-00-00-00-%1").arg(i, 5, 16, QLatin1Char('0')),
                                             UNIT_IP),
                  nullptr);
    LogCapture log;
    // A valid reply from an unknown MAC now makes no record and logs the refusal with its address.
    r.Receive(UnitPacket(OTHER_MAC, DiscoveryReplyEntries()), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(r.Other(), nullptr);
    EXPECT_EQ(r.handler.Units().size(), static_cast<size_t>(UnitConfigHandlerClass::MAX_UNIT_RECORDS));
    EXPECT_TRUE(log.contains(QStringLiteral("Unit list full. New unit refused. Mac: ") + OTHER_MAC +
                             QStringLiteral(". RemoteIP: 10.1.1.1")));
    // Units already known still answer and follow their address.
    r.Receive(UnitPacket(UNIT_MAC, Entry(42, Hex("00 09"))), QStringLiteral("10.1.1.2"));
    EXPECT_EQ(r.unit->RemoteIP, QStringLiteral("10.1.1.2"));
    EXPECT_EQ(r.unit->FindKey(42)->Value, 9);
}
