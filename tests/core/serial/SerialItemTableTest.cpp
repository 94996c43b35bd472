/*
 * Tests SerialItemTable, which ties unit keys to numbered items of a serial device and builds or
 * reads their frames. Device makes a serial unit whose firmware key carries the hardware type in
 * its second byte. The tests cover command and read frames, encoding written values with range
 * checks, storing replies into keys, hardware-dependent event texts, and the item read order for
 * each hardware kind.
 */
#include "core/serial/SerialItemTable.h"

#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/ByteLiterals.h"

#include <gtest/gtest.h>

using namespace SerialItemTable;

namespace {

// A device of the hardware type, as its firmware reply leaves it.
std::unique_ptr<UnitInfoClass> Device(int hardware) {
    auto unit = std::make_unique<UnitInfoClass>(QStringLiteral("08 07 06 05 04 03 02 01"));
    unit->SocketType = UnitInfoClass::SOCKET_SERIAL;
    // A negative hardware leaves the firmware key unset, as for a device that has not answered
    // yet.
    if (hardware >= 0)
        unit->SetKeyData(KeyIds::KEY_DEVICE_FIRMWARE, Bytes({1, hardware, 0, 1}));
    return unit;
}

QByteArray Write(quint16 key, const QString& text, int rawType = 8) {
    std::optional<QByteArray> frame;
    QString reason;
    // Write expects success; for a key with no item the call still succeeds, and Write returns an
    // empty array.
    EXPECT_TRUE(EncodeWrite(KeyChange{key, text, rawType, QString()}, frame, reason))
        << key << " " << reason.toStdString();
    return frame.value_or(QByteArray());
}

} // namespace

TEST(SerialItemTable, CommandAndFixedFrames) {
    auto unit = Device(5);
    unit->SetKeyData(KeyIds::KEY_OUTPUT_1_STATUS, QByteArray("Deactivated"));
    unit->SetKeyData(KeyIds::KEY_OUTPUT_2_STATUS, QByteArray("Activated"));
    const struct {
        quint16 Code;
        QByteArray Frame;
    } commands[] = {
        {KeyIds::COMMAND_REBOOT, Hex("14 00 00 00")},
        {KeyIds::COMMAND_FACTORY_RESET, Hex("15 01 00 00")},
        {KeyIds::COMMAND_NETWORK_RESET, Hex("15 00 00 00")},
        {KeyIds::COMMAND_FIND_REPEATER, Hex("13 02 00 00")},
        {KeyIds::COMMAND_TOGGLE_OUTPUT_1, Hex("13 5D 01 00 01")},
        {KeyIds::COMMAND_TOGGLE_OUTPUT_2, Hex("13 5E 01 00 00")},
        {KeyIds::COMMAND_CONTACT_ID_DEFAULTS, QByteArray()},
    };
    // Toggles send the opposite of the stored status: output 1 reads Deactivated, so its frame
    // ends 01, and output 2 reads Activated, so it ends 00. Contact ID defaults build no frame.
    for (const auto& command : commands)
        EXPECT_EQ(CommandFrame(command.Code, *unit), command.Frame) << command.Code;

    // A read frame is 11, the item number and two zero bytes.
    EXPECT_EQ(ReadFrame(9), Hex("11 09 00 00"));
    EXPECT_EQ(RefreshFrame(*unit), Hex("11 0C 00 00"));
    unit->SetKeyValue(KeyIds::KEY_RADIO_STATUS, 10);
    // After KEY_RADIO_STATUS is set to 10, the refresh frame changes from a read of item 0C to 13
    // 01 00 00.
    EXPECT_EQ(RefreshFrame(*unit), Hex("13 01 00 00")) << "not joined: the radio status is polled";
    // Debug text goes out as its bytes followed by 0D.
    EXPECT_EQ(DebugTextFrame(QStringLiteral("x")), Hex("78 0D"));
    EXPECT_EQ(EpanIdFrame(), Hex("10 07 08 00 11 22 33 44 55 66 77 88"));
}

TEST(SerialItemTable, WriteFramesByItem) {
    // A write frame is 10, the item number, a two-byte little-endian length and the value. 60
    // becomes 3C 00, -10 a single byte F6, and hex texts their 8 or 16 raw bytes.
    EXPECT_EQ(Write(4356, QStringLiteral("10"), 2), Hex("10 03 01 00 14")) << "option index 10 is 20 dBm";
    EXPECT_EQ(Write(4355, QStringLiteral("60")), Hex("10 02 02 00 3C 00"));
    EXPECT_EQ(Write(4358, QStringLiteral("-10")), Hex("10 05 01 00 F6"));
    EXPECT_EQ(Write(4360, QStringLiteral("65535")), Hex("10 0A 02 00 FF FF"));
    EXPECT_EQ(Write(4361, QStringLiteral("0012ab3700005137"), 0), Hex("10 07 08 00 00 12 AB 37 00 00 51 37"));
    EXPECT_EQ(Write(4362, QStringLiteral("8F3A51C2D4E6077B19A2C3B4D5E6F708"), 0),
              Hex("10 0B 10 00 8F 3A 51 C2 D4 E6 07 7B 19 A2 C3 B4 D5 E6 F7 08"));
    EXPECT_EQ(Write(4401, QStringLiteral("2"), 2), Hex("10 51 01 00 02"));
    // Flag items accept Ja as well as yes-like text: Ja gives 01 and No gives 00.
    EXPECT_EQ(Write(4411, QStringLiteral("Ja"), 1), Hex("10 5B 01 00 01"));
    EXPECT_EQ(Write(4412, QStringLiteral("No"), 1), Hex("10 5C 01 00 00"));
    // A key the device has no item for sends nothing and is no error.
    EXPECT_TRUE(Write(4354, QStringLiteral("5")).isEmpty());
    EXPECT_TRUE(Write(12, QStringLiteral("x"), 0).isEmpty());
}

TEST(SerialItemTable, ValuesThatDoNotFitAreRefusedNotCut) {
    const struct {
        quint16 Key;
        const char* Text;
        int RawType;
    } refused[] = {
        {4358, "256", 8},
        {4358, "-129", 8},
        {4355, "65536", 8},
        {4355, "-1", 8},
        {4356, "246", 2},
        {4355, "sixty", 8},
        {4355, "", 8},
        {4361, "0012AB370000513", 0},
        {4361, "0012AB37000051377", 0},
        {4361, "0012AB37000051XY", 0},
        {4362, "8F3A51C2D4E6077B19A2C3B4D5E6F70", 0},
        {4411, "Maybe", 1},
    };
    // Numbers outside the item's width, non-numbers, and hex of the wrong length or with non-hex
    // digits each fail with a reason and no frame. For example, 4358 refuses 256 and -129, and
    // 4355 refuses -1 and 65536.
    for (const auto& value : refused) {
        std::optional<QByteArray> frame;
        QString reason;
        EXPECT_FALSE(EncodeWrite(KeyChange{value.Key, QLatin1String(value.Text), value.RawType, QString()},
                                 frame, reason))
            << value.Key << " " << value.Text;
        EXPECT_FALSE(frame.has_value());
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST(SerialItemTable, RepliesStoreNumbersBytesAndTheirBoundaries) {
    auto unit = Device(1);
    // StoreReply returns the key it filled. Item 3 fills 4356, and byte 14 becomes 10, the reverse
    // of the write above.
    EXPECT_EQ(StoreReply(*unit, 3, Hex("14")), std::optional<quint16>(4356));
    EXPECT_EQ(unit->FindKey(4356)->Value, 10);
    StoreReply(*unit, 2, Hex("3C 00"));
    EXPECT_EQ(unit->FindKey(4355)->Value, 60);
    StoreReply(*unit, 13, Hex("10 27 00 00 FF FF"));
    EXPECT_EQ(unit->FindKey(4364)->Value, 10000) << "a number wider than four bytes uses its first four";
    EXPECT_EQ(StoreReply(*unit, 16, QByteArray()), std::optional<quint16>(4371));
    EXPECT_EQ(unit->FindKey(4371), nullptr) << "an empty reply stores no made-up number";
    StoreReply(*unit, 18, Hex("01 02 03"));
    EXPECT_EQ(unit->FindKey(4373)->Data, Hex("01 02 03"));
    // An item missing from the table stores nothing and returns nullopt.
    EXPECT_EQ(StoreReply(*unit, 0x42, Hex("01")), std::nullopt);

    // The identity also zeroes the link key.
    EXPECT_EQ(StoreReply(*unit, 1, Hex("01 02 03 04 05 06 07 08")), std::optional<quint16>(0));
    EXPECT_EQ(unit->FindKey(4352)->Data, Hex("01 02 03 04 05 06 07 08"));
    ASSERT_NE(unit->FindKey(4362), nullptr);
    EXPECT_EQ(unit->FindKey(4362)->Value, 0);
}

TEST(SerialItemTable, EventTextsFollowTheHardware) {
    auto detector = Device(1);
    // The same event byte is read by hardware. Type 1 stores names under 4366, and type 5 also
    // sets both output status keys from the byte.
    EXPECT_EQ(StoreReply(*detector, 15, Hex("15")), std::optional<quint16>(0));
    EXPECT_EQ(detector->FindKey(4366)->DataText(), QStringLiteral("Smoke, Sabotage, Siren"));

    auto mini = Device(5);
    StoreReply(*mini, 15, Hex("04"));
    EXPECT_EQ(mini->FindKey(4366)->DataText(), QString());
    EXPECT_EQ(mini->FindKey(KeyIds::KEY_OUTPUT_1_STATUS)->DataText(), QStringLiteral("Activated"));
    EXPECT_EQ(mini->FindKey(KeyIds::KEY_OUTPUT_2_STATUS)->DataText(), QStringLiteral("Deactivated"));
    StoreReply(*mini, 15, Hex("13"));
    EXPECT_EQ(mini->FindKey(4366)->DataText(), QStringLiteral("In 1, In 2, Sabotage"));

    // A tester, or a device whose hardware is not known yet: nothing stored, nothing fails.
    for (const int hardware : {3, -1}) {
        auto other = Device(hardware);
        StoreReply(*other, 15, Hex("1F"));
        EXPECT_EQ(other->FindKey(4366), nullptr) << hardware;
    }
}

TEST(SerialItemTable, ReadSequencesByKind) {
    // HardwareOf reads the firmware key's second byte. KindOf maps hardware 2 to kind 0, 4 to 1
    // and 6 to 2, and a missing hardware falls into kind 0.
    EXPECT_EQ(KindOf(HardwareOf(*Device(2))), 0);
    EXPECT_EQ(KindOf(HardwareOf(*Device(4))), 1);
    EXPECT_EQ(KindOf(HardwareOf(*Device(6))), 2);
    EXPECT_EQ(KindOf(HardwareOf(*Device(-1))), 0) << "no firmware key yet";
    auto shortFirmware = Device(-1);
    shortFirmware->SetKeyData(KeyIds::KEY_DEVICE_FIRMWARE, Hex("01"));
    EXPECT_EQ(HardwareOf(*shortFirmware), -1) << "one byte: no hardware byte to read";

    // Walking each sequence from the identity gives the table's order and ends after its last item.
    const QList<QList<quint8>> expected = {
        {1, 9, 7, 2, 3, 5, 6, 10, 4, 8, 12, 13, 14, 18, 19, 15, 16, 17, 20},
        {1, 9, 7, 2, 3, 4, 8, 12, 13, 14, 18, 19},
        {1,  9,  7, 2, 3,  80, 81, 82, 83, 84, 85, 86, 89, 90,
         91, 92, 4, 8, 12, 13, 14, 18, 19, 15, 16, 20, 87, 88},
    };
    for (int kind = 0; kind < 3; ++kind) {
        QList<quint8> walked = {1};
        // NextItem gives the item after the given one in a kind's sequence, and nullopt after the
        // last, which ends the walk. Item 0x42, not in the table, also yields nullopt.
        while (const std::optional<quint8> next = NextItem(kind, walked.last()))
            walked.append(*next);
        EXPECT_EQ(walked, expected.at(kind)) << kind;
    }
    EXPECT_EQ(NextItem(0, 0x42), std::nullopt);
}
