/*
 * Tests the simulated radio network: the byte layouts of its device, zone, neighbor, route and
 * test-result records, how it answers paged reads and queued polls, how writes change its devices,
 * zones and tests, and how its state round-trips through JSON. Replies are (key id, length, value)
 * entries, so the helpers at the top split them and measure device records the way a reader must.
 * Most tests start from SimRadioNetwork::Demo() and rely on its fixed contents, such as the device
 * at index 9 having hardware 5. The last test feeds the replies to the tool's own
 * RadioPayloadsClass parsers, following the page positions they request, and compares the parsed
 * unit model with the simulator's state.
 */
#include "sim/SimRadioNetwork.h"

#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/IEEEObjectClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/NeighborObjectClass.h"
#include "core/unit/OutputRef.h"
#include "core/unit/RouteObjectClass.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ZoneObjectClass.h"
#include "support/ByteLiterals.h"

#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Splits a reply into (key id, value) entries, checking that the lengths add up exactly.
QList<QPair<quint16, QByteArray>> Entries(const QByteArray& reply) {
    QList<QPair<quint16, QByteArray>> entries;
    qsizetype at = 0;
    // Each entry is a 4-byte header, a big-endian 16-bit key id and a big-endian 16-bit length,
    // then that many value bytes; for example 10 23 00 00 is one entry with id 0x1023 and an empty
    // value.
    while (at + 4 <= reply.size()) {
        const quint16 id = quint16((quint8(reply[at]) << 8) | quint8(reply[at + 1]));
        const int length = (quint8(reply[at + 2]) << 8) | quint8(reply[at + 3]);
        // A length that overruns the reply fails here; mid then returns only the short tail and at
        // moves past the end, so the check after the loop fails as well.
        EXPECT_LE(at + 4 + length, reply.size());
        entries.append({id, reply.mid(at + 4, length)});
        at += 4 + length;
    }
    // One to three leftover bytes end the loop without being read, and this check flags them.
    EXPECT_EQ(at, reply.size());
    return entries;
}

// Expects exactly one entry with the given key and returns its value. On any failure it records
// the failed expectation and returns an empty array, so loops that stop on an empty page end
// instead of reading garbage.
QByteArray OnlyValue(const std::optional<QByteArray>& reply, quint16 key) {
    EXPECT_TRUE(reply.has_value());
    if (!reply)
        return {};
    const auto entries = Entries(*reply);
    EXPECT_EQ(entries.size(), 1);
    if (entries.size() != 1)
        return {};
    EXPECT_EQ(entries[0].first, key);
    return entries[0].second;
}

// Length of the device record at offset: the 36-byte base, then the block its byte 36 announces.
qsizetype DeviceRecordLength(const QByteArray& page, qsizetype offset) {
    // With no byte 36 in the page the record is the bare base.
    if (offset + 36 >= page.size())
        return 36;
    const quint8 tag = quint8(page[offset + 36]);
    // The FE form ends at the first 0x1F at or after offset 44, which is past the 36-byte base,
    // the tag byte and seven fixed bytes; the +1 counts the 0x1F itself. In the sample, FE 03 01
    // 06 02 01 0004 puts the name at offset 44.
    if (tag == 0xFE)
        return page.indexOf(char(0x1F), offset + 44) + 1 - offset;
    // The FD form is the tag byte, a length byte, then as many block bytes as that length says; a
    // length of 20 gives a 58-byte record.
    if (tag == 0xFD)
        return 38 + quint8(page[offset + 37]);
    return 36;
}

// Every field gets a value that can be traced in the encoded bytes: the base fields appear in
// SAMPLE_BASE, while SpecVar[1], the input types, Power and the counters appear only in the
// extension blocks.
SimRadioDevice SampleDevice() {
    SimRadioDevice d;
    d.Pos = 0x0102;
    d.Ieee = Hex("00112233AABBCCDD");
    d.NWK = 0x1A2B;
    d.ParentNWK = 0x4C21;
    d.ZigbeeStatus = 0x41;
    // Negative RSSI values are written as one two's-complement byte: -52 becomes CC and -61
    // becomes C3.
    d.RSSIbase = -52;
    d.RSSIdet = -61;
    // Battery 1350 is 0x0546; TimeoutTimer takes three bytes, 01 23 45.
    d.Battery = 1350;
    d.TimeoutTimer = 0x012345;
    d.Resends = 7;
    // PollTime 240 appears as 00F0 and Resends 7 as 0007, both two bytes wide.
    d.PollTime = 240;
    d.EndPoint = 1;
    d.SensorKind = 0;
    // Only SpecVar[0], 00E9, is in the base; SpecVar[1], 0004, follows in the extension blocks.
    d.SpecVar = {0x00E9, 0x0004};
    d.HW = 6;
    // The five version numbers become 01 0C 11 06 05.
    d.SWHigh = 1, d.SWLow = 12, d.SWYear = 17, d.SWMonth = 6, d.SWDay = 5;
    d.ZoneID = 3;
    d.Disabled = 1;
    d.InputTypes = {6, 2};
    d.AlarmStatus = 0x01;
    d.Power = 2013;
    d.ComErrors = 0x0203;
    d.Joins = 0x0405;
    // The parent list shows up in the counters block as FFFF 4C21 0000 0000.
    d.ParentList = {0xFFFF, 0x4C21, 0, 0};
    d.Name = QStringLiteral("Hall");
    return d;
}

// Fields in order: Pos, Ieee, NWK, ParentNWK, ZigbeeStatus, the two RSSI bytes, Battery,
// TimeoutTimer, Resends, PollTime, EndPoint, SensorKind, SpecVar[0], HW and the five version
// bytes, 36 bytes in all.
const char* const SAMPLE_BASE =
    "0102 00112233AABBCCDD 1A2B 4C21 41 CC C3 0546 012345 0007 00F0 01 00 00E9 06 01 0C 11 06 05";

} // namespace

TEST(SimRadioRecords, DeviceRecordBaseHasTheThirtySixByteLayout) {
    SimRadioDevice device = SampleDevice();
    // With no extension the record is only the base, so it has no byte 36.
    device.Ext = SimRadioDevice::NoExtension;
    EXPECT_EQ(EncodeDeviceRecord(device), Hex(SAMPLE_BASE));
}

TEST(SimRadioRecords, DeviceRecordExtendedInfoCarriesZoneInputsAndName) {
    SimRadioDevice device = SampleDevice();
    device.Ext = SimRadioDevice::ExtendedInfo;
    // The expected bytes hold "Hall", so the encoder removes the character rather than cutting the
    // name at it.
    device.Name = QStringLiteral("Ha\x1Fll"); // a name never carries the end byte
    // After FE come the zone 03, a byte 01, the input types 06 and 02, another 01 and SpecVar[1]
    // 0004, then the name and its closing 0x1F.
    const QByteArray expected = Hex(SAMPLE_BASE) + Hex("FE 03 01 06 02 01 0004") + "Hall" + Hex("1F");
    EXPECT_EQ(EncodeDeviceRecord(device), expected);
}

TEST(SimRadioRecords, DeviceRecordExtendedPayloadFollowsItsSelector) {
    // The head is the zone 03, two bytes holding 1, Power 2013 as 07DD, then the name and 0x1F;
    // the selector byte follows it.
    const QByteArray head = Hex("03 01 01 07DD") + "Hall" + Hex("1F");
    const QByteArray mini = Hex("06 02 0004");
    // ComErrors 0203, the four ParentList entries and Joins 0405, twelve bytes in all.
    const QByteArray counters = Hex("0203 FFFF 4C21 0000 0000 0405");
    struct Case {
        quint8 Selector;
        QByteArray After;
    };
    // The selector decides what follows it: 0x1E nothing, 0x00 the mini block alone, 0x01 to 0x7F
    // the mini block then the counters, 0x80 and above the counters alone; the cases probe the
    // edges of each range.
    const Case cases[] = {
        {0x1E, {}},              // nothing more
        {0x00, mini},            // mini block only
        {0x01, mini + counters}, // mini block, then the counters
        {0x7F, mini + counters},
        {0x80, counters}, // counters straight after the selector
        {0xFF, counters},
    };
    for (const Case& c : cases) {
        SimRadioDevice device = SampleDevice();
        device.Selector = c.Selector;
        const QByteArray block = head + QByteArray(1, char(c.Selector)) + c.After;
        // The length byte counts only the block after it, not FD or itself, which is why
        // DeviceRecordLength adds 38.
        const QByteArray expected = Hex(SAMPLE_BASE) + Hex("FD") + QByteArray(1, char(block.size())) + block;
        // Comparing hex text makes a failure show which byte differs.
        EXPECT_EQ(EncodeDeviceRecord(device).toHex(' '), expected.toHex(' '))
            << "selector " << int(c.Selector);
    }
}

TEST(SimRadioRecords, LongNamesAreCutToFitTheBlockLength) {
    SimRadioDevice device = SampleDevice();
    // Three hundred letters alone would pass the 255 that a one-byte length can hold.
    device.Name = QString(300, QLatin1Char('n'));
    device.Selector = 0x01;
    const QByteArray record = EncodeDeviceRecord(device);
    ASSERT_GT(record.size(), 38);
    EXPECT_EQ(quint8(record[36]), 0xFD);
    EXPECT_EQ(record.size(), 38 + quint8(record[37])) << "the length byte covers the whole block";
    // Sixteen bytes are the 4-byte mini block and the 12-byte counters, so the cut falls on the
    // name only.
    EXPECT_EQ(record.right(16), Hex("06 02 0004 0203 FFFF 4C21 0000 0000 0405")) << "the counters survive";
}

TEST(SimRadioRecords, ZoneRecordIsPosIdLengthAndTypedElements) {
    SimZone zone;
    zone.ZoneID = 3;
    zone.Name = QStringLiteral("Hall");
    zone.AreaID = QStringLiteral("12");
    // FE03 followed by zeros is the unit's own output 3, and an IEEE address followed by 01 is
    // output 1 of that device, as the OutputRef checks below show.
    zone.ActivationOutput = Hex("FE0300000000000000");
    zone.AlarmOutputs[0] = Hex("00112233AABBCCDD01");
    zone.AlarmOutputReloadTime = 300;
    zone.FaultOutputReloadTime = 0x0102;
    zone.ZoneControlDelayReloadTime = 30;
    zone.AlarmLookupReloadTime = 60;
    zone.TwoSection = 1;
    zone.AutoAck = 0;
    zone.OutputDelay = 1;
    zone.ActivateAllSirens = 1;
    zone.Status = 2;
    // Output slots left empty are encoded as nine zero bytes.
    const QByteArray none = Hex("000000000000000000");
    // Each element is id, one-byte length, value: 00 name, 0D area, 01 to 05 the output slots, 06
    // to 09 the four reload times (300 is 012C, 30 is 001E, 60 is 003C), and 0A, 0B, 0C, 0E, 0F
    // the one-byte flags and status in the order they are set above.
    const QByteArray elements = Hex("00 04") + "Hall" + Hex("0D 02") + "12" +
                                Hex("01 09 FE0300000000000000") + Hex("02 09 00112233AABBCCDD01") +
                                Hex("03 09") + none + Hex("04 09") + none + Hex("05 09") + none +
                                Hex("06 02 012C 07 02 0102 08 02 001E 09 02 003C") +
                                Hex("0A 01 01 0B 01 00 0C 01 01 0E 01 01 0F 01 02");
    const QByteArray record = EncodeZoneRecord(2, zone);
    // The record is the position 2 as 0002, the zone id 03, a two-byte element length, then the
    // elements.
    EXPECT_EQ(record.toHex(' '), (Hex("0002 03") + U16(quint16(elements.size())) + elements).toHex(' '));
    // Five header bytes: two of position, one of zone id, two of length.
    EXPECT_EQ(record.size(), elements.size() + 5);

    // The output references read back through the tool's own output text.
    EXPECT_EQ(OutputRef::FromBytes(zone.ActivationOutput).Text(), QStringLiteral("3"));
    EXPECT_EQ(OutputRef::FromBytes(zone.AlarmOutputs[0]).Text(), QStringLiteral("00112233AABBCCDD:1"));
}

TEST(SimRadioRecords, NeighborRouteAndTestRecordsHaveTheirFixedLayouts) {
    // Neighbor records are 16 bytes: two NWKs, eight IEEE bytes, then four one-byte fields, with
    // 107 written as 6B.
    SimNeighbor neighbor{0x4C21, 0x7C3E, Hex("024F513700A10137"), 107, 2, 0x12, 3};
    EXPECT_EQ(EncodeNeighborRecord(neighbor), Hex("4C21 7C3E 024F513700A10137 6B 02 12 03"));
    // Route records are 7 bytes: three NWKs and one byte.
    EXPECT_EQ(EncodeRouteRecord(SimRoute{0x0000, 0xD104, 0x4C21, 4}), Hex("0000 D104 4C21 04"));
    SimRadioTest test;
    test.TestTimer = 0xFFFF, test.TestCount = 50, test.TestUnitNWK = 0x23F5, test.TestResults = 45;
    // Test result records are four 16-bit values: TestCount 50 is 0032 and TestResults 45 is 002D.
    EXPECT_EQ(EncodeTestResultRecord(test), Hex("FFFF 0032 23F5 002D"));
}

TEST(SimRadioNetwork, DemoHasTheNetworkTheDemoSitePromises) {
    const SimRadioNetwork network = SimRadioNetwork::Demo();
    ASSERT_GE(network.Devices.size(), 12);
    QSet<int> hardware;
    int offline = 0;
    QSet<int> repeaterDepths;
    for (const SimRadioDevice& device : network.Devices) {
        hardware.insert(device.HW);
        offline += device.IsOnline() ? 0 : 1;
        if (device.IsRepeater()) {
            const SimRadioDevice* parent = network.FindDeviceByNwk(device.ParentNWK);
            // Depth 1 hangs off NWK 0 and depth 2 off a device whose own parent is 0; anything
            // deeper, or a parent not found, counts as 3, which the check below rules out.
            repeaterDepths.insert(
                device.ParentNWK == 0 ? 1 : (parent != nullptr && parent->ParentNWK == 0 ? 2 : 3));
        }
    }
    EXPECT_TRUE(hardware.contains(1) && hardware.contains(2) && hardware.contains(5) && hardware.contains(6));
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(repeaterDepths, (QSet<int>{1, 2}));
    EXPECT_EQ(network.Zones.size(), 4);
    EXPECT_FALSE(network.Neighbors.isEmpty());
    EXPECT_FALSE(network.Routes.isEmpty());
    ASSERT_EQ(network.Tests.size(), 1);
    // A timer of 0xFFFF marks a test just started and 0 a finished one, as the radio test below
    // shows, so the demo's test must be mid-run.
    EXPECT_NE(network.Tests[0].TestTimer, 0);
    EXPECT_NE(network.Tests[0].TestTimer, 0xFFFF);
}

TEST(SimRadioNetwork, DeviceListPagesByTheLastPositionUntilAnEmptyPage) {
    // The limits run from below the simulator's minimum page size up to a large one, so pages
    // break at different records.
    for (const int maxReply : {0, 120, 300, 1400}) {
        SimRadioNetwork network = SimRadioNetwork::Demo();
        // A gap in the table: positions are slots, not a count.
        network.ApplyWrite(KeyIds::KEY_DELETE_DEVICE, network.Devices[4].AddressText().toLatin1());
        QStringList expected;
        // The expected order is the device list after the delete.
        for (const SimRadioDevice& device : network.Devices)
            expected << device.AddressText();

        QStringList seen;
        quint16 position = 0;
        int pages = 0;
        // The 100-page cap keeps a simulator that never sends an empty page from hanging the test;
        // the check after the loop then fails.
        for (; pages < 100; ++pages) {
            const std::optional<QByteArray> reply =
                network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, U16(position), maxReply);
            ASSERT_TRUE(reply);
            EXPECT_LE(reply->size(),
                      qMax(maxReply, SimRadioNetwork::MIN_REPLY_BYTES) + 200); // one record at most over
            const QByteArray page = OnlyValue(reply, KeyIds::KEY_IEEE_UNITS_PAGE);
            if (page.isEmpty())
                break;
            quint16 lastPos = 0;
            // Records differ in length, so each one is measured before stepping to the next.
            for (qsizetype at = 0; at < page.size(); at += DeviceRecordLength(page, at)) {
                lastPos = quint16((quint8(page[at]) << 8) | quint8(page[at + 1]));
                // Bytes 2 to 9 of a record are the IEEE address, compared as upper-case hex with
                // AddressText.
                seen << QString::fromLatin1(page.mid(at + 2, 8).toHex().toUpper());
            }
            // The next page starts one past the last position seen: after positions 3, 5 and 6 the
            // request is for 7.
            position = quint16(lastPos + 1);
        }
        EXPECT_LT(pages, 100);
        EXPECT_EQ(seen, expected) << "max reply " << maxReply;
    }
}

TEST(SimRadioNetwork, ZoneCommandsFromTheZoneDialogChangeTheZoneList) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // Rename zone 3 to Hall.
    EXPECT_TRUE(network.ApplyWrite(KeyIds::KEY_SET_ZONE, Hex("03 00 04") + "Hall"));
    EXPECT_EQ(network.FindZone(3)->Name, QStringLiteral("Hall"));
    // A new zone: six-letter name, auto restore, the four flags always present.
    EXPECT_TRUE(network.ApplyWrite(KeyIds::KEY_SET_ZONE,
                                   Hex("00 00 06") + "Garage" + Hex("0A 01 00 0B 01 01 0C 01 00 0E 01 00")));
    // Zone id 0 in the write above asked for a new zone, which is given id 5 here.
    const SimZone* added = network.FindZone(5);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name, QStringLiteral("Garage"));
    EXPECT_EQ(added->AutoAck, 1);
    // Outputs: the unit's output 3, a device output, then clearing one; a time of 300 s.
    EXPECT_TRUE(
        network.ApplyWrite(KeyIds::KEY_SET_ZONE, Hex("05 01 02 FE03 02 09 00112233AABBCCDD01 06 02 012C")));
    // The write above gave element 01 the two-byte FE03 for the activation output, element 02 nine
    // bytes for the first alarm output, and element 06 the value 012C for 300 seconds.
    EXPECT_EQ(OutputRef::FromBytes(added->ActivationOutput).Text(), QStringLiteral("3"));
    EXPECT_EQ(OutputRef::FromBytes(added->AlarmOutputs[0]).Text(), QStringLiteral("00112233AABBCCDD:1"));
    EXPECT_EQ(added->AlarmOutputReloadTime, 300);
    // A two-byte zero value clears the output, which then reads back as empty text.
    EXPECT_TRUE(network.ApplyWrite(KeyIds::KEY_SET_ZONE, Hex("05 02 02 0000")));
    EXPECT_EQ(OutputRef::FromBytes(added->AlarmOutputs[0]).Text(), QString());
    // An element that runs past the value is dropped, the ones before it stay.
    EXPECT_TRUE(network.ApplyWrite(KeyIds::KEY_SET_ZONE, Hex("05 0A 01 01 00 09") + "Ab"));
    EXPECT_EQ(network.FindZone(5)->TwoSection, 1);
    EXPECT_EQ(network.FindZone(5)->Name, QStringLiteral("Garage"));

    // The zone list reads back what was written (the fifth zone at position 5).
    const QByteArray zones =
        OnlyValue(network.AnswerRead(KeyIds::KEY_ZONES_PAGE, U16(0), 1400), KeyIds::KEY_ZONES_PAGE);
    // The written zone must appear byte for byte in the page as the record at position 5.
    EXPECT_TRUE(zones.contains(EncodeZoneRecord(5, *network.FindZone(5))));

    // Zone 2, status 1.
    network.ApplyWrite(KeyIds::KEY_ZONE_CONTROL, Hex("02 01"));
    EXPECT_EQ(network.FindZone(2)->Status, 1);
    network.ApplyWrite(KeyIds::KEY_DELETE_ZONE, Hex("02"));
    EXPECT_EQ(network.FindZone(2), nullptr);
    for (const SimRadioDevice& device : network.Devices)
        EXPECT_NE(device.ZoneID, 2) << "devices of a deleted zone are in no zone";
    // Zone id FF deletes every zone.
    network.ApplyWrite(KeyIds::KEY_DELETE_ZONE, Hex("FF"));
    EXPECT_TRUE(network.Zones.isEmpty());
    // KeyValue gives the count as two bytes, so no zones reads as 0000.
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_ZONE_COUNT), Hex("0000"));
}

TEST(SimRadioNetwork, DeviceCommandsChangeTheDevices) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // Held by reference, so each check below sees the stored device changed in place by the
    // writes.
    const SimRadioDevice& mini = network.Devices[9]; // a mini of hardware 5
    ASSERT_EQ(mini.HW, 5);
    const QByteArray miniAddress = mini.AddressText().toLatin1();
    const QByteArray detector = network.Devices[2].AddressText().toLatin1();
    // Sixteen F characters stand for every device.
    const QByteArray all = "FFFFFFFFFFFFFFFF";

    // Device writes start with the 16-character ASCII address, then a parameter byte: 00 a name
    // ended by a zero byte, 01 the zone, 02 disabled, 03 an input index and its type, 04 clearing
    // the error counters.
    network.ApplyWrite(KeyIds::KEY_DEVICE_PARAM, miniAddress + Hex("00") + "Port" + Hex("00"));
    EXPECT_EQ(mini.Name, QStringLiteral("Port"));
    network.ApplyWrite(KeyIds::KEY_DEVICE_PARAM, miniAddress + Hex("01 04"));
    EXPECT_EQ(mini.ZoneID, 4);
    network.ApplyWrite(KeyIds::KEY_DEVICE_PARAM, miniAddress + Hex("02 01"));
    EXPECT_EQ(mini.Disabled, 1);
    // Index 01 with type 06 sets InputTypes[1].
    network.ApplyWrite(KeyIds::KEY_DEVICE_PARAM, miniAddress + Hex("03 01 06"));
    EXPECT_EQ(mini.InputTypes[1], 6);
    network.ApplyWrite(KeyIds::KEY_DEVICE_PARAM, all + Hex("04"));
    for (const SimRadioDevice& device : network.Devices)
        EXPECT_EQ(device.ComErrors, 0);

    network.ApplyWrite(KeyIds::KEY_CONTROL_OUTPUT, miniAddress + Hex("01 01 00 0A"));
    EXPECT_EQ(mini.ZigbeeStatus & 0x08, 0x08) << "output 2 on";
    // 001E is 30 seconds, so advancing 31 seconds lets the siren run out.
    network.ApplyWrite(KeyIds::KEY_ACTIVATE_SIREN, detector + Hex("001E"));
    EXPECT_EQ(network.Devices[2].ZigbeeStatus & 0x10, 0x10);
    network.AdvanceSeconds(31);
    EXPECT_EQ(network.Devices[2].ZigbeeStatus & 0x10, 0) << "the siren stops on its own";
    EXPECT_TRUE(network.Devices[2].IsOnline()) << "a device that checks in stays online";

    // Code 01 sets the battery to 0x0546, 1350; code 02 sets the low byte of SpecVar[0] to FC,
    // read signed as -4.
    network.ApplyWrite(KeyIds::KEY_SIMULATE, detector + Hex("01 0546"));
    EXPECT_EQ(network.Devices[2].Battery, 1350);
    network.ApplyWrite(KeyIds::KEY_SIMULATE, detector + Hex("02 FC"));
    EXPECT_EQ(qint8(network.Devices[2].SpecVar[0] & 0xFF), -4);
    network.ApplyWrite(KeyIds::KEY_CLEAR_RESENDS, miniAddress + Hex("00 0A"));
    EXPECT_EQ(mini.Resends, 0);

    // Adding a device raises both the list and the total key by one, and deleting by the same
    // address restores the count.
    const qsizetype before = network.Devices.size();
    network.ApplyWrite(KeyIds::KEY_ADD_DEVICE, "00112233AABBCCDD");
    ASSERT_EQ(network.Devices.size(), before + 1);
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_IEEE_UNITS_TOTAL), U16(quint16(before + 1)));
    network.ApplyWrite(KeyIds::KEY_DELETE_DEVICE, "00112233AABBCCDD");
    EXPECT_EQ(network.Devices.size(), before);
}

TEST(SimRadioNetwork, MalformedWritesAreAcknowledgedAndChangeNothing) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // The JSON text of the whole network is the snapshot: if any malformed write changed any
    // field, the comparison at the end fails.
    const QByteArray before = QJsonDocument(network.ToJson()).toJson();
    const QByteArray address = network.Devices[0].AddressText().toLatin1();
    const QList<QPair<quint16, QByteArray>> writes = {
        {KeyIds::KEY_DELETE_DEVICE, "0011"},             // short address
        {KeyIds::KEY_DELETE_DEVICE, "00112233AABBCCZZ"}, // not hexadecimal
        {KeyIds::KEY_ADD_DEVICE, QByteArray()},
        {KeyIds::KEY_DEVICE_PARAM, address},                // no parameter
        {KeyIds::KEY_DEVICE_PARAM, address + Hex("03 07")}, // input index missing its type
        {KeyIds::KEY_ACTIVATE_SIREN, address + Hex("00")},  // seconds cut in half
        {KeyIds::KEY_SET_ZONE, QByteArray()},
        {KeyIds::KEY_SET_ZONE, Hex("FF 00 01 41")}, // not a zone id
        {KeyIds::KEY_ZONE_CONTROL, Hex("01")},
        {KeyIds::KEY_ZONE_CONTROL, Hex("01 09")},
        {KeyIds::KEY_TEST_PACKETS, address},
        {KeyIds::KEY_SIMULATE, address + Hex("01 05")},
        {KeyIds::KEY_DELETE_ZONE, QByteArray()},
    };
    // Each malformed write is still acknowledged with true.
    for (const auto& write : writes)
        EXPECT_TRUE(network.ApplyWrite(write.first, write.second)) << write.first;
    EXPECT_EQ(QJsonDocument(network.ToJson()).toJson(), before);
    // A key with no handler returns false, unlike the malformed values above.
    EXPECT_FALSE(network.ApplyWrite(0x0100, "x"));
}

TEST(SimRadioNetwork, NeighborAndRoutePollsCollectWhatWasAskedForOnce) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // An empty value reads from the poll queue rather than naming a node.
    const auto read = [&network](quint16 key) { return OnlyValue(network.AnswerRead(key, {}, 1400), key); };
    EXPECT_TRUE(read(KeyIds::KEY_NEIGHBORS).isEmpty()) << "nothing asked for yet";

    // An all-zero address queues only the gateway's table.
    network.ApplyWrite(KeyIds::KEY_GET_NEIGHBORS, "0000000000000000");
    const QByteArray gateway = read(KeyIds::KEY_NEIGHBORS);
    ASSERT_FALSE(gateway.isEmpty());
    // Neighbor records are 16 bytes, and their first two are the owner's NWK.
    ASSERT_EQ(gateway.size() % 16, 0);
    for (qsizetype at = 0; at < gateway.size(); at += 16)
        EXPECT_EQ(gateway.mid(at, 2), Hex("0000")) << "only the gateway's table";
    EXPECT_TRUE(read(KeyIds::KEY_NEIGHBORS).isEmpty()) << "handed over once, so the tool's poll ends";

    // An all-F address queues every router's table, and reading until an empty reply collects all
    // of them.
    network.ApplyWrite(KeyIds::KEY_GET_ROUTES, "FFFFFFFFFFFFFFFF");
    QSet<QByteArray> owners;
    for (QByteArray routes; !(routes = read(KeyIds::KEY_ROUTES)).isEmpty();) {
        // Route records are 7 bytes, owner NWK first.
        ASSERT_EQ(routes.size() % 7, 0);
        for (qsizetype at = 0; at < routes.size(); at += 7)
            owners.insert(routes.mid(at, 2));
    }
    // The owners are the gateway 0000 and four other NWKs, each counted once however many pages
    // its records spread over.
    EXPECT_EQ(owners, (QSet<QByteArray>{Hex("0000"), Hex("4C21"), Hex("9E07"), Hex("23F5"), Hex("B812")}));

    // A read that names a node answers at once and leaves the poll queue alone.
    const QByteArray direct = OnlyValue(
        network.AnswerRead(KeyIds::KEY_NEIGHBORS, network.Devices[0].AddressText().toLatin1(), 1400),
        KeyIds::KEY_NEIGHBORS);
    ASSERT_FALSE(direct.isEmpty());
    // The table that comes back is owned by 4C21.
    EXPECT_EQ(direct.left(2), Hex("4C21"));
}

TEST(SimRadioNetwork, RadioTestsRunSideBySideFromStartToDone) {
    // The demo's own test is still running when a second one starts: both go on, in turn.
    SimRadioNetwork network = SimRadioNetwork::Demo();
    ASSERT_EQ(network.Tests.size(), 1);
    // Kept before the second test starts, since that one targets a different node.
    const quint16 demoNwk = network.Tests.first().TestUnitNWK;
    const SimRadioDevice& repeater = network.Devices[0];
    ASSERT_NE(repeater.NWK, demoNwk);
    // 000A asks for 10 packets.
    network.ApplyWrite(KeyIds::KEY_TEST_PACKETS, repeater.AddressText().toLatin1() + Hex("000A"));
    // Reads a big-endian 16-bit value; a test record holds the timer at 0, the count at 2, the NWK
    // at 4 and the results at 6.
    auto number = [](const QByteArray& record, int at) {
        return quint16((quint8(record[at]) << 8) | quint8(record[at + 1]));
    };
    QMap<quint16, QList<QByteArray>> byNwk;
    int repeaterDoneAt = -1;
    int demoRunningAfter = 0; // reports of the demo's test still running after the repeater's was done
    // The checks after the loop require both tests to reach a timer of 0 within these sixty polls.
    for (int poll = 0; poll < 60; ++poll) {
        const QByteArray record =
            OnlyValue(network.AnswerRead(KeyIds::KEY_TEST_RESULTS, {}, 1400), KeyIds::KEY_TEST_RESULTS);
        ASSERT_EQ(record.size(), 8);
        // The first poll where the repeater's timer reads 0 marks its test as done.
        if (number(record, 4) == repeater.NWK && number(record, 0) == 0 && repeaterDoneAt < 0)
            repeaterDoneAt = poll;
        if (number(record, 4) == demoNwk && number(record, 0) != 0 && repeaterDoneAt >= 0)
            ++demoRunningAfter;
        byNwk[number(record, 4)].append(record);
    }
    // The short test is reported done while the long one still runs (each poll answers one test).
    EXPECT_GE(repeaterDoneAt, 0);
    EXPECT_GT(demoRunningAfter, 0);
    // QMap keeps keys sorted, so the expected list is the two NWKs in ascending order, and no
    // other node was reported.
    EXPECT_EQ(byNwk.keys(),
              (QList<quint16>{std::min(demoNwk, repeater.NWK), std::max(demoNwk, repeater.NWK)}));
    // A new test starts with timer FFFF, the 10 requested packets and no results.
    EXPECT_EQ(byNwk[repeater.NWK].first(), Hex("FFFF 000A") + U16(repeater.NWK) + Hex("0000"))
        << "just started";
    // Within each test the timer never rises, results never fall or exceed the packet count, and
    // the last report shows a timer of 0.
    for (const auto& [nwk, records] : byNwk.asKeyValueRange()) {
        quint16 lastTimer = 0xFFFF, lastResults = 0;
        for (const QByteArray& record : records) {
            EXPECT_LE(number(record, 0), lastTimer);
            EXPECT_GE(number(record, 6), lastResults);
            EXPECT_LE(number(record, 6), number(record, 2));
            lastTimer = number(record, 0), lastResults = number(record, 6);
        }
        EXPECT_EQ(lastTimer, 0) << "test of " << nwk << " done";
    }
    EXPECT_GT(number(byNwk[repeater.NWK].last(), 6), 5) << "a strong repeater answers most packets";

    // A new test of a device already under test replaces the old one.
    network.ApplyWrite(KeyIds::KEY_TEST_PACKETS, repeater.AddressText().toLatin1() + Hex("0014"));
    // The finished tests stay in the list and the repeater's entry is replaced, not added, so
    // there are still two.
    EXPECT_EQ(network.Tests.size(), 2);
    EXPECT_EQ(network.Tests.last().TestCount, 20);
}

TEST(SimRadioNetwork, StatusKeysCountDevicesAlarmsFaultsAndZones) {
    const SimRadioNetwork network = SimRadioNetwork::Demo();
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_IEEE_UNITS_TOTAL), U16(quint16(network.Devices.size())));
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_IEEE_UNITS_ALARM), U16(1)); // the open door
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_IEEE_UNITS_FAULT), U16(2)); // low battery, offline
    EXPECT_EQ(network.KeyValue(KeyIds::KEY_ZONE_COUNT), U16(4));
    // Key 105 has no value, and a read of 0x00DD gets no reply at all.
    EXPECT_FALSE(network.KeyValue(105));
    EXPECT_FALSE(network.AnswerRead(0x00DD, {}, 1400));
}

TEST(SimRadioNetwork, MalformedReadsGetASoundAnswer) {
    const SimRadioNetwork network = SimRadioNetwork::Demo();
    // A position cut to one byte counts as the start; one past the table gives the end page.
    EXPECT_EQ(network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, Hex("00"), 1400),
              network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, Hex("0000"), 1400));
    // Past the table the reply is the key id with a zero length, an empty page that ends paging as
    // in the paging test.
    EXPECT_EQ(network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, Hex("FFFF"), 1400), Hex("1023 0000"));
    // Position 0x0100 is past the zones.
    EXPECT_EQ(network.AnswerRead(KeyIds::KEY_ZONES_PAGE, Hex("0100"), 1400), Hex("1034 0000"));
    // A value that is not an address gives an empty table instead of no reply.
    EXPECT_EQ(network.AnswerRead(KeyIds::KEY_NEIGHBORS, "garbage", 1400), Hex("1049 0000"));
    EXPECT_EQ(network.AnswerRead(KeyIds::KEY_GET_CHILDS, "short", 1400), Hex("102E 0000"));
    const QByteArray children = OnlyValue(
        network.AnswerRead(KeyIds::KEY_GET_CHILDS, "0000000000000000", 1400), KeyIds::KEY_GET_CHILDS);
    // The gateway's children include 4C21 and 9E07.
    EXPECT_TRUE(children.contains(Hex("4C21")) && children.contains(Hex("9E07")));
}

TEST(SimRadioNetwork, JsonRoundTripKeepsEverything) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // One device switched to the FE form so the round trip also covers it.
    network.Devices[1].Ext = SimRadioDevice::ExtendedInfo;
    QString error;
    const std::optional<SimRadioNetwork> loaded = SimRadioNetwork::FromJson(network.ToJson(), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(loaded->ToJson(), network.ToJson());
    // Equal pages show the loaded state encodes the same bytes, not only the same JSON.
    EXPECT_EQ(loaded->AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, U16(0), 1400),
              network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, U16(0), 1400));
}

TEST(SimRadioNetwork, JsonErrorsNameTheBadField) {
    // Returns the error text of a load that must fail.
    const auto load = [](const char* json) {
        QString error;
        const auto network = SimRadioNetwork::FromJson(QJsonDocument::fromJson(json).object(), &error);
        EXPECT_FALSE(network);
        return error;
    };
    // Each file is rejected and the error names the field at fault: a four-character address, HW
    // 300, Extension FC, two devices on Pos 1, ZoneID 0, and Devices given as an object instead of
    // an array.
    EXPECT_TRUE(load(R"({"Devices":[{"Address":"0011"}]})").contains(QStringLiteral("Address")));
    EXPECT_TRUE(
        load(R"({"Devices":[{"Address":"0011223344556677","HW":300}]})").contains(QStringLiteral("HW")));
    EXPECT_TRUE(load(R"({"Devices":[{"Address":"0011223344556677","Extension":"FC"}]})")
                    .contains(QStringLiteral("Extension")));
    EXPECT_TRUE(
        load(R"({"Devices":[{"Address":"0011223344556677","Pos":1},{"Address":"0011223344556678","Pos":1}]})")
            .contains(QStringLiteral("unique")));
    EXPECT_TRUE(load(R"({"Zones":[{"ZoneID":0}]})").contains(QStringLiteral("ZoneID")));
    EXPECT_TRUE(load(R"({"Devices":{}})").contains(QStringLiteral("Devices")));

    // Devices without a position take the free slots; tables come from the parents.
    QString error;
    const auto network = SimRadioNetwork::FromJson(
        QJsonDocument::fromJson(R"({"Devices":[{"Address":"0011223344556677","Pos":0,"NWK":"1234","HW":2,
            "TimeoutTimer":100},{"Address":"0011223344556678","NWK":"5678","ParentNWK":"1234","HW":1,
            "TimeoutTimer":100}]})")
            .object(),
        &error);
    ASSERT_TRUE(network) << error.toStdString();
    // The second device has no Pos, so it takes slot 1, the first free one after Pos 0; Routes is
    // filled although the file lists none.
    EXPECT_EQ(network->Devices[1].Pos, 1);
    EXPECT_FALSE(network->Routes.isEmpty());
}

TEST(SimRadioNetwork, RandomCommandsAndReadsKeepTheNetworkSound) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    // A fixed seed makes every run issue the same 3000 rounds, so a failure can be replayed.
    QRandomGenerator random(42);
    const quint16 writes[] = {0x102C, 0x102D, 0x102F, 0x1033, 0x1035, 0x1036, 0x1037, 0x103E,
                              0x103F, 0x1040, 0x1041, 0x1042, 0x1048, 0x104A, 0x104B};
    const quint16 reads[] = {0x1023, 0x1034, 0x1049, 0x104C, 0x104D, 0x102E};
    const auto randomValue = [&random, &network]() {
        // Values are 0 to 23 random bytes, and the address prefix adds 16 more.
        QByteArray value(random.bounded(24), '\0');
        for (char& byte : value)
            byte = char(random.bounded(256));
        // Half of them aimed at a real device, as the tool's commands are.
        if (random.bounded(2) == 0 && !network.Devices.isEmpty())
            value.prepend(
                network.Devices[random.bounded(int(network.Devices.size()))].AddressText().toLatin1());
        return value;
    };
    for (int round = 0; round < 3000; ++round) {
        // Every write, however garbled, must be acknowledged.
        EXPECT_TRUE(network.ApplyWrite(writes[random.bounded(int(std::size(writes)))], randomValue()));
        const quint16 key = reads[random.bounded(int(std::size(reads)))];
        // Limits from 0 to 1999 bytes cut pages at many sizes, including below the minimum.
        const std::optional<QByteArray> reply = network.AnswerRead(key, randomValue(), random.bounded(2000));
        ASSERT_TRUE(reply);
        ASSERT_GE(reply->size(), 4);
        // The header's length field must match the bytes that follow: a 10-byte value gives a
        // 14-byte reply.
        EXPECT_EQ(((quint8((*reply)[2]) << 8) | quint8((*reply)[3])) + 4, reply->size());
        // Every hundredth round moves the clock up to 599 seconds, letting timed state such as
        // sirens run out between commands.
        if (round % 100 == 0)
            network.AdvanceSeconds(random.bounded(600));
    }
    // Whatever the commands did, the state still makes a valid site file.
    QString error;
    EXPECT_TRUE(SimRadioNetwork::FromJson(network.ToJson(), &error)) << error.toStdString();
}

// The tool's own parsers read what the simulator sends, page after page, into the unit model.
TEST(SimRadioNetwork, CoreParsersReadTheDemoNetworkBack) {
    SimRadioNetwork network = SimRadioNetwork::Demo();
    UnitInfoClass unit(QStringLiteral("00-1A-2B-3C-4D-5E"));
    RadioPayloadsClass radio;
    QList<quint16> asked;
    // The parser asks for the next page through requestShortKey, and the positions it asks for
    // drive the loop below.
    QObject::connect(&radio, &RadioPayloadsClass::requestShortKey, [&asked](quint16 key, quint16 position) {
        if (key == KeyIds::KEY_IEEE_UNITS_PAGE)
            asked << position;
    });
    quint16 position = 0;
    for (int page = 0; page < 50; ++page) {
        const QByteArray value =
            OnlyValue(network.AnswerRead(KeyIds::KEY_IEEE_UNITS_PAGE, U16(position), 300), 0x1023);
        const qsizetype before = asked.size();
        radio.ParseIEEEUnits(unit, int(value.size()), value);
        // A page that leads to no request is the last one.
        if (asked.size() == before)
            break;
        position = asked.last();
    }
    // Every simulated device must arrive exactly once in the model.
    ASSERT_EQ(unit.Devices.size(), network.Devices.size());
    for (const SimRadioDevice& sim : network.Devices) {
        const IEEEObjectClass* device = unit.FindUnitIEEEByAddress(sim.AddressText());
        ASSERT_NE(device, nullptr) << sim.AddressText().toStdString();
        const std::string name = sim.Name.toStdString();
        EXPECT_EQ(device->NWK, sim.NWK) << name;
        EXPECT_EQ(device->ParentNWK, sim.ParentNWK) << name;
        EXPECT_EQ(device->ZigbeeStatus, sim.ZigbeeStatus) << name;
        EXPECT_EQ(device->RSSIbase, sim.RSSIbase) << name;
        EXPECT_EQ(device->RSSIdet, sim.RSSIdet) << name;
        EXPECT_EQ(device->Battery, sim.Battery) << name;
        EXPECT_EQ(device->TimeoutTimer, sim.TimeoutTimer) << name;
        EXPECT_EQ(device->Resends, sim.Resends) << name;
        EXPECT_EQ(device->PollTime, sim.PollTime) << name;
        EXPECT_EQ(device->HW, sim.HW) << name;
        EXPECT_EQ(device->spec_var[0], sim.SpecVar[0]) << name;
        // Name, zone and alarm status travel only in an extension block, so a bare record stops
        // here.
        if (sim.Ext == SimRadioDevice::NoExtension)
            continue;
        EXPECT_EQ(device->Name, sim.Name) << name;
        EXPECT_EQ(device->ZoneID, sim.ZoneID) << name;
        EXPECT_EQ(device->AlarmStatus, sim.AlarmStatus) << name;
        // Input types and SpecVar[1] are checked for the FE form and for payload selectors below
        // 0x80, since 0x80 and above send the counters without the mini block.
        if (sim.Ext == SimRadioDevice::ExtendedInfo || sim.Selector < 0x80) {
            EXPECT_EQ(device->InputTypes[0], sim.InputTypes[0]) << name;
            EXPECT_EQ(device->InputTypes[1], sim.InputTypes[1]) << name;
            EXPECT_EQ(device->spec_var[1], sim.SpecVar[1]) << name;
        }
        // Power, the counters and the parent list are checked for the FD form only.
        if (sim.Ext == SimRadioDevice::ExtendedPayload) {
            EXPECT_EQ(device->Power, sim.Power) << name;
            EXPECT_EQ(device->ComErrors, sim.ComErrors) << name;
            EXPECT_EQ(device->Joins, sim.Joins) << name;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(device->ParentList[i], sim.ParentList[i]) << name;
        }
    }
    const IEEEObjectClass* freezer = unit.FindUnitIEEEByAddress(network.Devices[10].AddressText());
    EXPECT_EQ(freezer->SpecVariableString, QStringLiteral("In 1: -18C. In 2: 4C"));

    // Zones.
    const QByteArray zones = OnlyValue(network.AnswerRead(KeyIds::KEY_ZONES_PAGE, U16(0), 1400), 0x1034);
    radio.ParseZones(unit, int(zones.size()), zones);
    ASSERT_EQ(unit.Zones.size(), network.Zones.size());
    for (const SimZone& sim : network.Zones) {
        // Zones are looked up by their id as text.
        const ZoneObjectClass* zone = unit.FindZoneObject(QString::number(sim.ZoneID));
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->Name, sim.Name);
        EXPECT_EQ(zone->AreaID, sim.AreaID);
        EXPECT_EQ(zone->Status, sim.Status);
        EXPECT_EQ(zone->ActivationOutput, OutputRef::FromBytes(sim.ActivationOutput));
        EXPECT_EQ(zone->AlarmOutputs[0], OutputRef::FromBytes(sim.AlarmOutputs[0]));
        EXPECT_EQ(zone->AlarmOutputs[1], OutputRef::FromBytes(sim.AlarmOutputs[1]));
        EXPECT_EQ(zone->FaultOutputs[0], OutputRef::FromBytes(sim.FaultOutputs[0]));
        EXPECT_EQ(zone->AlarmOutputReloadTime, sim.AlarmOutputReloadTime);
        EXPECT_EQ(zone->FaultOutputReloadTime, sim.FaultOutputReloadTime);
        EXPECT_EQ(zone->ZoneControlDelayReloadTime, sim.ZoneControlDelayReloadTime);
        EXPECT_EQ(zone->AlarmLookupReloadTime, sim.AlarmLookupReloadTime);
        EXPECT_EQ(zone->TwoSection, sim.TwoSection);
        EXPECT_EQ(zone->AutoAck, sim.AutoAck);
        EXPECT_EQ(zone->OutputDelay, sim.OutputDelay);
        EXPECT_EQ(zone->ActivateAllSirens, sim.ActivateAllSirens);
    }

    // Neighbor and route tables of every router, and the running test.
    network.ApplyWrite(KeyIds::KEY_GET_NEIGHBORS, "FFFFFFFFFFFFFFFF");
    network.ApplyWrite(KeyIds::KEY_GET_ROUTES, "FFFFFFFFFFFFFFFF");
    for (int poll = 0; poll < 10; ++poll) {
        const QByteArray neighbors = OnlyValue(network.AnswerRead(KeyIds::KEY_NEIGHBORS, {}, 200), 0x1049);
        radio.ParseNeighbors(unit, int(neighbors.size()), neighbors);
        const QByteArray routes = OnlyValue(network.AnswerRead(KeyIds::KEY_ROUTES, {}, 200), 0x104C);
        radio.ParseRoutes(unit, int(routes.size()), routes);
    }
    EXPECT_EQ(unit.Neighbors.size(), network.Neighbors.size());
    EXPECT_EQ(unit.Routes.size(), network.Routes.size());
    for (const SimNeighbor& sim : network.Neighbors) {
        const NeighborObjectClass* neighbor = unit.FindNeighbor(sim.OwnerNWK, sim.NeighborNWK);
        ASSERT_NE(neighbor, nullptr);
        EXPECT_EQ(neighbor->rxLqi, sim.rxLqi);
        EXPECT_EQ(neighbor->type, sim.type);
        // The model keeps the neighbor's IEEE as upper-case hex bytes separated by spaces.
        EXPECT_EQ(neighbor->extID, QString::fromLatin1(sim.Ieee.toHex(' ').toUpper()));
    }
    for (const SimRoute& sim : network.Routes)
        EXPECT_NE(unit.FindRoute(sim.OwnerNWK, sim.DestNWK, sim.HopNWK), nullptr);

    // testResultReceived carries the parsed record, and the lambda keeps the last one.
    RadioTestResult received;
    QObject::connect(&radio, &RadioPayloadsClass::testResultReceived,
                     [&received](const QString&, const RadioTestResult& result) { received = result; });
    // The last test as it stood before the read, which the reply must match field for field.
    const SimRadioTest before = network.Tests.last();
    const QByteArray test = OnlyValue(network.AnswerRead(KeyIds::KEY_TEST_RESULTS, {}, 200), 0x104D);
    radio.ParseTestResults(unit, int(test.size()), test);
    EXPECT_EQ(received.TestTimer, before.TestTimer);
    EXPECT_EQ(received.TestCount, before.TestCount);
    EXPECT_EQ(received.TestUnitNWK, before.TestUnitNWK);
    EXPECT_EQ(received.TestResults, before.TestResults);
}
