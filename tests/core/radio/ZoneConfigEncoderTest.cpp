/*
 * Exercises ZoneConfigEncoder, which compares dialog values with a stored zone and builds the
 * bytes of a zone write. A test takes ValuesOf a stored zone, edits fields, and calls BuildSave
 * with that zone, or with nullptr for a new one. It then compares Value byte for byte: the zone
 * id, followed by one element per change as id, length and data. Any conversion error must leave
 * Value empty.
 */
#include "core/radio/ZoneConfigEncoder.h"

#include "core/unit/ZoneObjectClass.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

namespace Z = ZoneConfigEncoder;

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

void Fill(ZoneObjectClass& zone) {
    zone.Name = QStringLiteral("Office");
    zone.AreaID = QStringLiteral("12");
    zone.AutoAck = 1;
    zone.AlarmOutputReloadTime = 30;
    zone.ActivationOutput.Bytes = {0xFE, 2, 0, 0, 0, 0, 0, 0, 0};
}

// A zone with id 3 filled as above, so ValuesOf gives an unchanged baseline and every expected
// frame starts with 03.
struct StoredZone : ZoneObjectClass {
    StoredZone() : ZoneObjectClass(3) { Fill(*this); }
};

} // namespace

TEST(ZoneConfigEncoder, UnchangedZoneSendsNothing) {
    const StoredZone zone;
    // Values read back unchanged produce no elements, so not even the zone id is sent.
    const ZoneSaveResult result = Z::BuildSave(Z::ValuesOf(zone), &zone);
    EXPECT_TRUE(result.nothingToSend());
    EXPECT_TRUE(result.Value.isEmpty());
}

TEST(ZoneConfigEncoder, ExistingZoneElements) {
    const StoredZone zone;
    struct Case {
        const char* Name;
        std::function<void(ZoneDialogValues&)> Edit;
        QByteArray Value;
    };
    // Name goes out as element 00 with length 4 and the text. Time 300 becomes 01 2C in element
    // 06. ALARM_1 becomes element 02 holding FE and the output number. A cleared ACTIVATION
    // becomes element 01 with two zero bytes.
    const QList<Case> cases = {
        {"name Hall", [](ZoneDialogValues& v) { v.Name = QStringLiteral("Hall"); }, Hex("030004") + "Hall"},
        {"time 300",
         [](ZoneDialogValues& v) { v.Times[ZoneDialogValues::ALARM_OUTPUT_TIME] = QStringLiteral("300"); },
         Hex("0306"
             "02012C")},
        {"030 against 30 counts as changed",
         [](ZoneDialogValues& v) { v.Times[ZoneDialogValues::ALARM_OUTPUT_TIME] = QStringLiteral("030"); },
         Hex("0306"
             "02001E")},
        {"unit output 3",
         [](ZoneDialogValues& v) { v.Outputs[ZoneDialogValues::ALARM_1] = QStringLiteral("3"); },
         Hex("0302"
             "02FE03")},
        {"device output",
         [](ZoneDialogValues& v) {
             // FAULT_2 is element 05: the eight address bytes parsed from hex, then the decimal
             // number after the colon, so :1 becomes 01.
             v.Outputs[ZoneDialogValues::FAULT_2] = QStringLiteral("00112233AABBCCDD:1");
         },
         Hex("0305"
             "0900112233AABBCCDD01")},
        {"lower-case device output",
         [](ZoneDialogValues& v) {
             // Lower-case hex gives the same bytes, and 255, the largest accepted output, becomes
             // FF.
             v.Outputs[ZoneDialogValues::FAULT_2] = QStringLiteral("00112233aabbccdd:255");
         },
         Hex("0305"
             "0900112233AABBCCDDFF")},
        {"cleared output", [](ZoneDialogValues& v) { v.Outputs[ZoneDialogValues::ACTIVATION] = QString(); },
         Hex("0301"
             "020000")},
        // The change list keeps the dialog's order whatever the order of editing: name, area,
        // outputs, flags, then the times as 6, 7, 9, 8.
        {"order",
         [](ZoneDialogValues& v) {
             // Edited against the dialog order, the result still lists area (0D, holding the ASCII
             // byte of 7), auto restore (0B), then ALARM_LOOKUP_TIME (09) before
             // CONTROL_DELAY_TIME (08).
             v.Times[ZoneDialogValues::CONTROL_DELAY_TIME] = QStringLiteral("1");
             v.Times[ZoneDialogValues::ALARM_LOOKUP_TIME] = QStringLiteral("2");
             v.AutoRestore = false;
             v.Area = QStringLiteral("7");
         },
         Hex("03"
             "0D0137"
             "0B0100"
             "09020002"
             "08020001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ZoneDialogValues values = Z::ValuesOf(zone);
        c.Edit(values);
        const ZoneSaveResult result = Z::BuildSave(values, &zone);
        // ASSERT ends the case on an error, so the bytes are never compared against an empty
        // Value.
        ASSERT_TRUE(result.ok()) << result.Error.toStdString();
        EXPECT_EQ(result.Value.toHex(' '), c.Value.toHex(' '));
    }
}

TEST(ZoneConfigEncoder, NewZoneAlwaysSendsTheFourFlags) {
    ZoneDialogValues values;
    values.Name = QStringLiteral("Garage");
    values.AutoRestore = true;
    // With no stored zone the frame starts with zone id 00. Flags 0A, 0B, 0C and 0E go out even
    // when false, and AutoRestore is the only 01.
    const ZoneSaveResult result = Z::BuildSave(values, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.Value.toHex(' '), (Hex("00"
                                            "0006") +
                                        "Garage" +
                                        Hex("0A0100"
                                            "0B0101"
                                            "0C0100"
                                            "0E0100"))
                                           .toHex(' '));
    // Changes lists the element ids sent, in decimal, in frame order.
    EXPECT_EQ(result.Changes, (QList<int>{0, 10, 11, 12, 14}));
}

TEST(ZoneConfigEncoder, ConversionErrorsSendNothing) {
    const StoredZone zone;
    const QList<std::pair<int, const char*>> outputs = {
        {ZoneDialogValues::ALARM_1, "00112233AABBCCDD:"}, // 17 characters, no number
        {ZoneDialogValues::ALARM_1, "00112233AABBCCDD"},  // 16
        {ZoneDialogValues::ALARM_1, "1234"},              // too short for an address
        {ZoneDialogValues::ALARM_1, "0"},                 // outputs count from 1
        {ZoneDialogValues::ALARM_1, "256"},               // wider than a byte
        {ZoneDialogValues::ALARM_1, "x"},
        {ZoneDialogValues::ALARM_1, "0011223GAABBCCDD:1"}, // not hexadecimal
        {ZoneDialogValues::ALARM_1, "00112233AABBCCDD:300"},
        {ZoneDialogValues::ALARM_1, "00112233AABBCCDD-1"},
    };
    // Each malformed output text must fail the whole save, leaving Value empty rather than sending
    // the other fields.
    for (const auto& [index, text] : outputs) {
        ZoneDialogValues values = Z::ValuesOf(zone);
        values.Outputs[static_cast<size_t>(index)] = QString::fromLatin1(text);
        const ZoneSaveResult result = Z::BuildSave(values, &zone);
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_TRUE(result.Value.isEmpty()) << text;
    }
    // Times must be plain decimal from 0 to 65535. An empty text, a sign, an exponent or a
    // trailing space each fail.
    for (const char* time : {"65536", "-1", "", "1e3", "12 "}) {
        ZoneDialogValues values = Z::ValuesOf(zone);
        values.Times[ZoneDialogValues::FAULT_OUTPUT_TIME] = QString::fromLatin1(time);
        EXPECT_FALSE(Z::BuildSave(values, &zone).ok()) << time;
    }
    ZoneDialogValues named = Z::ValuesOf(zone);
    named.Name = QStringLiteral("A\nB");
    EXPECT_FALSE(Z::BuildSave(named, &zone).ok());
    // 255 characters is the limit, the largest value the one-byte length field holds.
    named.Name = QString(256, QLatin1Char('n'));
    EXPECT_FALSE(Z::BuildSave(named, &zone).ok());
    named.Name = QString(255, QLatin1Char('n'));
    EXPECT_TRUE(Z::BuildSave(named, &zone).ok());
    // 65535 is the widest time there is.
    ZoneDialogValues widest = Z::ValuesOf(zone);
    widest.Times[ZoneDialogValues::FAULT_OUTPUT_TIME] = QStringLiteral("65535");
    // It goes out as element 07 with length 2 and bytes FF FF.
    EXPECT_EQ(Z::BuildSave(widest, &zone).Value, Hex("030702FFFF"));
}

TEST(ZoneConfigEncoder, ZoneReportedAs255IsNeverWritten) {
    ZoneObjectClass zone(255);
    ZoneDialogValues values = Z::ValuesOf(zone);
    values.Name = QStringLiteral("All");
    // Even with a changed name, BuildSave refuses zone id 255.
    EXPECT_FALSE(Z::BuildSave(values, &zone).ok());
}

TEST(ZoneConfigEncoder, CommandLineFields) {
    ZoneDialogValues values;
    QString error;
    // Field names are accepted here in lower and in title case, and Yes sets a flag. An unknown
    // name fails with that name in the error, and a flag text that is not yes or no fails.
    EXPECT_TRUE(Z::SetField(values, QStringLiteral("auto restore"), QStringLiteral("Yes"), error));
    EXPECT_TRUE(values.AutoRestore);
    EXPECT_TRUE(Z::SetField(values, QStringLiteral("Control Delay Time"), QStringLiteral("5"), error));
    EXPECT_EQ(values.Times[ZoneDialogValues::CONTROL_DELAY_TIME], QStringLiteral("5"));
    EXPECT_TRUE(Z::SetField(values, QStringLiteral("Fault Output 2"), QStringLiteral("4"), error));
    EXPECT_EQ(values.Outputs[ZoneDialogValues::FAULT_2], QStringLiteral("4"));
    EXPECT_FALSE(Z::SetField(values, QStringLiteral("Colour"), QStringLiteral("red"), error));
    EXPECT_TRUE(error.contains(QLatin1String("Colour")));
    EXPECT_FALSE(Z::SetField(values, QStringLiteral("Delayed Outputs"), QStringLiteral("maybe"), error));
}
