/*
 * Pins down the bytes that RadioCommandEncoder produces for device and zone commands, the inputs
 * it refuses, and the address and number parsing used for typed commands. Each builder returns a
 * RadioCommandResult. It carries either a command (send kind, key and value bytes) or an error
 * text with a Quiet flag. The table-driven tests run each case under SCOPED_TRACE, so a failure
 * names its case. The last two tests cover AddressConfigEncoder, which compares form values with a
 * device and turns only changed, valid fields into commands, or none at all if any field is
 * invalid.
 */
#include "core/radio/RadioCommandEncoder.h"

#include "core/radio/AddressConfigEncoder.h"
#include "core/unit/IEEEObjectClass.h"
#include "core/unit/KeyIds.h"

#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace E = RadioCommandEncoder;
// A device address written as 16 upper-case hex digits, the form the encoder accepts.
const QString DEV = QStringLiteral("00112233AABBCCDD");
// The all-F address, which is what RadioAddress::Normalize returns for the word ALL.
const QString ALL = QStringLiteral("FFFFFFFFFFFFFFFF");

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// One expected command: a case name for the trace, the builder to call, and the send kind, key and
// value bytes the builder must produce.
struct EntryCase {
    const char* Name;
    std::function<RadioCommandResult()> Build;
    RadioCommand::SendKind Send;
    quint16 Key;
    QByteArray Value;
};

} // namespace

// Every command of the device and zone menus, byte for byte.
TEST(RadioCommandEncoder, ExactEntries) {
    // Addresses go into the value as their 16 ASCII characters, not as eight binary bytes. So the
    // expected values start with the Latin-1 text of the address.
    const QByteArray dev = DEV.toLatin1();
    const QByteArray all = ALL.toLatin1();
    // The all-zero address is accepted for GetChilds, unlike the all-F one, which the refusals
    // test rejects there.
    const QByteArray gateway("0000000000000000");
    // Worked values: a siren asked for 45 seconds sends 0x001E (30), while 5 stays 0x0005. 300
    // test packets is 0x012C. A name is 00, its Latin-1 bytes and a closing 00, so Kök is 4B F6
    // 6B. Battery 1350 is 01 then 0x0546, temperature -4 is the single byte FC, and a poll time of
    // 65535 fills FFFF. Deleting all zones sends zone FF.
    const QList<EntryCase> cases = {
        {"add", [] { return E::AddDevice(DEV); }, RadioCommand::Post, KeyIds::KEY_ADD_DEVICE, dev},
        {"delete", [] { return E::DeleteDevice(DEV); }, RadioCommand::Post, KeyIds::KEY_DELETE_DEVICE, dev},
        {"childs", [] { return E::GetChilds(DEV); }, RadioCommand::Read, KeyIds::KEY_GET_CHILDS, dev},
        {"childs gateway", [] { return E::GetChilds(QStringLiteral("0000000000000000")); },
         RadioCommand::Read, KeyIds::KEY_GET_CHILDS, gateway},
        {"neighbors all", [] { return E::GetNeighbors(ALL); }, RadioCommand::Post, KeyIds::KEY_GET_NEIGHBORS,
         all},
        {"routes", [] { return E::GetRoutes(DEV); }, RadioCommand::Post, KeyIds::KEY_GET_ROUTES, dev},
        {"siren 45 sends 30", [] { return E::ActivateSiren(DEV, 45); }, RadioCommand::Post,
         KeyIds::KEY_ACTIVATE_SIREN, dev + Hex("001E")},
        {"siren 5", [] { return E::ActivateSiren(DEV, 5); }, RadioCommand::Post, KeyIds::KEY_ACTIVATE_SIREN,
         dev + Hex("0005")},
        {"output 1 on", [] { return E::ControlOutput(DEV, 1, true); }, RadioCommand::Post,
         KeyIds::KEY_CONTROL_OUTPUT, dev + Hex("0100000A")},
        {"output 2 off", [] { return E::ControlOutput(DEV, 2, false); }, RadioCommand::Post,
         KeyIds::KEY_CONTROL_OUTPUT, dev + Hex("0001000A")},
        {"flash", [] { return E::FlashLed(DEV); }, RadioCommand::Post, KeyIds::KEY_FLASH_LED,
         dev + Hex("000A")},
        {"resends", [] { return E::ClearResends(DEV); }, RadioCommand::Post, KeyIds::KEY_CLEAR_RESENDS,
         dev + Hex("000A")},
        {"test 300", [] { return E::TestPackets(DEV, 300); }, RadioCommand::Post, KeyIds::KEY_TEST_PACKETS,
         dev + Hex("012C")},
        {"name", [] { return E::SetDeviceName(DEV, QStringLiteral("Hall")); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, dev + Hex("00") + "Hall" + Hex("00")},
        {"name latin-1", [] { return E::SetDeviceName(DEV, QString::fromUtf8("Kök")); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, dev + Hex("004BF66B00")},
        {"zone", [] { return E::SetDeviceZone(DEV, 3); }, RadioCommand::Post, KeyIds::KEY_DEVICE_PARAM,
         dev + Hex("0103")},
        {"disable", [] { return E::SetDeviceDisabled(DEV, true); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, dev + Hex("0201")},
        {"enable all", [] { return E::SetDeviceDisabled(ALL, false); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, all + Hex("0200")},
        {"input type", [] { return E::SetInputType(DEV, 1, 6); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, dev + Hex("030106")},
        {"clear errors all", [] { return E::ClearComErrors(ALL); }, RadioCommand::Post,
         KeyIds::KEY_DEVICE_PARAM, all + Hex("04")},
        {"simulate status",
         [] { return E::SimulateStatus(DEV, E::SimulateStatusByte(QStringLiteral("4a"))); },
         RadioCommand::Post, KeyIds::KEY_SIMULATE, dev + Hex("004A")},
        {"simulate battery", [] { return E::SimulateBattery(DEV, 1350); }, RadioCommand::Post,
         KeyIds::KEY_SIMULATE, dev + Hex("010546")},
        {"simulate temperature -4", [] { return E::SimulateTemperature(DEV, -4); }, RadioCommand::Post,
         KeyIds::KEY_SIMULATE, dev + Hex("02FC")},
        {"simulate poll", [] { return E::SimulatePollTime(DEV, 65535); }, RadioCommand::Post,
         KeyIds::KEY_SIMULATE, dev + Hex("03FFFF")},
        {"delete zone", [] { return E::DeleteZone(4); }, RadioCommand::Post, KeyIds::KEY_DELETE_ZONE,
         Hex("04")},
        {"delete all zones", [] { return E::DeleteAllZones(); }, RadioCommand::Post, KeyIds::KEY_DELETE_ZONE,
         Hex("FF")},
        {"disarm", [] { return E::ControlZone(2, E::ZONE_DISARM); }, RadioCommand::Post,
         KeyIds::KEY_ZONE_CONTROL, Hex("0201")},
        {"arm home", [] { return E::ControlZone(2, E::ZONE_ARM_HOME); }, RadioCommand::Post,
         KeyIds::KEY_ZONE_CONTROL, Hex("0203")},
        {"ack zone", [] { return E::AcknowledgeZone(7); }, RadioCommand::Post, KeyIds::KEY_ACK_ZONE,
         Hex("07")},
    };
    // ASSERT rather than EXPECT on ok() stops the test before Command is read from a result that
    // holds only an error. Values are compared as spaced hex, so a mismatch shows byte by byte.
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const RadioCommandResult result = c.Build();
        ASSERT_TRUE(result.ok()) << result.Error.toStdString();
        EXPECT_EQ(result.Command->Send, c.Send);
        EXPECT_EQ(result.Command->Key, c.Key);
        EXPECT_EQ(result.Command->Value.toHex(' '), c.Value.toHex(' '));
    }
}

// Values wider than their field, all-F on single-device commands and zone 255 on single-zone
// commands are refused, never cut.
TEST(RadioCommandEncoder, Refusals) {
    // An expected refusal: whether the error is Quiet, and a piece of text the error must contain,
    // such as the bad value or the address.
    struct Refusal {
        const char* Name;
        std::function<RadioCommandResult()> Build;
        bool Quiet;
        const char* Mentions;
    };
    // Only a zero or negative siren time and a zero packet count are quiet. Every other refusal
    // here is not quiet, including out-of-range values.
    const QList<Refusal> cases = {
        {"siren 0", [] { return E::ActivateSiren(DEV, 0); }, true, "Seconds 0"},
        {"siren -3", [] { return E::ActivateSiren(DEV, -3); }, true, "Seconds -3"},
        {"output 0", [] { return E::ControlOutput(DEV, 0, true); }, false, "Output 0"},
        {"output 256", [] { return E::ControlOutput(DEV, 256, true); }, false, "Output 256"},
        {"count 0", [] { return E::TestPackets(DEV, 0); }, true, "Count 0"},
        {"count 65536", [] { return E::TestPackets(DEV, 65536); }, false, "Count 65536"},
        {"battery 65536", [] { return E::SimulateBattery(DEV, 65536); }, false, "Battery 65536"},
        {"temperature 300", [] { return E::SimulateTemperature(DEV, 300); }, false, "Temperature 300"},
        {"poll -1", [] { return E::SimulatePollTime(DEV, -1); }, false, "Poll time -1"},
        {"zone 255 on device", [] { return E::SetDeviceZone(DEV, 255); }, false, "Zone 255"},
        {"input type 18", [] { return E::SetInputType(DEV, 0, 18); }, false, "Input type 18"},
        {"flash all", [] { return E::FlashLed(ALL); }, false, "FFFFFFFFFFFFFFFF"},
        {"delete all-F", [] { return E::DeleteDevice(ALL); }, false, "FFFFFFFFFFFFFFFF"},
        {"siren all-F", [] { return E::ActivateSiren(ALL, 5); }, false, "FFFFFFFFFFFFFFFF"},
        {"childs all-F", [] { return E::GetChilds(ALL); }, false, "FFFFFFFFFFFFFFFF"},
        {"lower-case address", [] { return E::FlashLed(QStringLiteral("00112233aabbccdd")); }, false,
         "aabbccdd"},
        {"delete zone 255", [] { return E::DeleteZone(255); }, false, "Zone 255"},
        {"arm zone 255", [] { return E::ControlZone(255, E::ZONE_ARM); }, false, "Zone 255"},
        {"ack zone 255", [] { return E::AcknowledgeZone(255); }, false, "Zone 255"},
        {"zone 300", [] { return E::DeleteZone(300); }, false, "Zone 300"},
        {"name with 0x1F", [] { return E::SetDeviceName(DEV, QStringLiteral("a\x1F")); }, false, "Name"},
        {"name not latin-1", [] { return E::SetDeviceName(DEV, QString::fromUtf8("€")); }, false, "Name"},
        {"name 65", [] { return E::SetDeviceName(DEV, QString(65, QLatin1Char('x'))); }, false, "64"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Name);
        const RadioCommandResult result = c.Build();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.Quiet, c.Quiet);
        EXPECT_TRUE(result.Error.contains(QLatin1String(c.Mentions))) << result.Error.toStdString();
    }
    // 64 characters is the longest name accepted, and an empty name is accepted too.
    EXPECT_TRUE(E::SetDeviceName(DEV, QString(64, QLatin1Char('x'))).ok());
    EXPECT_TRUE(E::SetDeviceName(DEV, QString()).ok());
}

// Only exactly 16 characters from 0-9 and A-F pass. Too short, too long, lower case, a letter past
// F, a dash or a space all give the same fixed error text.
TEST(RadioCommandEncoder, AddUnitTakesSixteenUpperCaseHexDigitsOnly) {
    EXPECT_TRUE(E::AddDevice(QStringLiteral("0123456789ABCDEF")).ok());
    for (const char* text : {"0123456789ABCDE", "0123456789ABCDEF0", "0123456789abcdef", "0123456789ABCDEG",
                             "Z123456789ABCDEF", "0123456789ABCDE-", "0123456789ABCD F"}) {
        const RadioCommandResult result = E::AddDevice(QString::fromLatin1(text));
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.Error, QStringLiteral("Wrong IEEE Format")) << text;
    }
}

TEST(RadioCommandEncoder, AddressesTypedOnTheCommandLine) {
    // Normalize upper-cases valid hex and maps the words ALL and gateway to the all-F and all-zero
    // addresses. A bad digit or a short address gives an empty result.
    EXPECT_EQ(RadioAddress::Normalize(QStringLiteral("00112233aabbccdd")), DEV);
    EXPECT_EQ(RadioAddress::Normalize(QStringLiteral("ALL")), ALL);
    EXPECT_EQ(RadioAddress::Normalize(QStringLiteral("gateway")), QStringLiteral("0000000000000000"));
    EXPECT_FALSE(RadioAddress::Normalize(QStringLiteral("00112233aabbccdg")));
    EXPECT_FALSE(RadioAddress::Normalize(QStringLiteral("0011")));
    // SimulateStatusByte gives 0 for 4 and 0x07 for x7zz, while 4a gave 0x4A in the table above.
    EXPECT_EQ(E::SimulateStatusByte(QStringLiteral("4")), 0);
    EXPECT_EQ(E::SimulateStatusByte(QStringLiteral("x7zz")), 0x07);
    // ParseDecimal accepts a sign but refuses trailing letters, empty text and numbers too large
    // for its result.
    EXPECT_EQ(E::ParseDecimal(QStringLiteral("-12")), -12);
    EXPECT_FALSE(E::ParseDecimal(QStringLiteral("12a")));
    EXPECT_FALSE(E::ParseDecimal(QStringLiteral("")));
    EXPECT_FALSE(E::ParseDecimal(QStringLiteral("99999999999999999999")));
}

namespace {

// Gives a device a hardware kind, a name, zone 2 and two input types. The save tests change fields
// from this starting point.
IEEEObjectClass& Mini(IEEEObjectClass& device) {
    device.HW = 5;
    device.Name = QStringLiteral("Door");
    device.ZoneID = 2;
    device.InputTypes = {1, 2};
    return device;
}

} // namespace

// ValuesOf copies the device into form values, so saving them unchanged yields no commands.
TEST(AddressConfigEncoder, SendsEachChangeInOrder) {
    IEEEObjectClass device(DEV);
    Mini(device);
    AddressConfigValues values = AddressConfigEncoder::ValuesOf(device);
    EXPECT_TRUE(AddressConfigEncoder::BuildSave(device, values).Commands.isEmpty());

    values.Name = QStringLiteral("Hall");
    values.ZoneText = QStringLiteral("3");
    values.InputTypes[1] = 6;
    // Three changed fields give three commands, in the order name, zone, input type. The input
    // type command is 03, then input index 1, then type 6.
    const AddressConfigResult result = AddressConfigEncoder::BuildSave(device, values);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.Commands.size(), 3);
    const QByteArray dev = DEV.toLatin1();
    EXPECT_EQ(result.Commands[0].Value, dev + Hex("00") + "Hall" + Hex("00"));
    EXPECT_EQ(result.Commands[1].Value, dev + Hex("0103"));
    EXPECT_EQ(result.Commands[2].Value, dev + Hex("030106"));
}

TEST(AddressConfigEncoder, OneBadFieldSendsNothing) {
    IEEEObjectClass device(DEV);
    Mini(device);
    // Each pair holds one invalid field: zone 255, a non-numeric or negative zone, or a name with
    // a newline. The other field in the pair must not be sent either.
    for (const auto& [name, zone] : {std::pair{"Hall", "255"}, std::pair{"Hall", "x"},
                                     std::pair{"Ha\nll", "3"}, std::pair{"Hall", "-1"}}) {
        AddressConfigValues values = AddressConfigEncoder::ValuesOf(device);
        values.Name = QString::fromLatin1(name);
        values.ZoneText = QString::fromLatin1(zone);
        const AddressConfigResult result = AddressConfigEncoder::BuildSave(device, values);
        EXPECT_FALSE(result.ok()) << name << " " << zone;
        EXPECT_TRUE(result.Commands.isEmpty());
    }
    // A device without inputs never sends an input type, whatever the hidden rows hold.
    IEEEObjectClass smoke(DEV);
    // With HW 1 the device counts as having no inputs, so its input type row is ignored when the
    // save is built.
    smoke.HW = 1;
    AddressConfigValues values = AddressConfigEncoder::ValuesOf(smoke);
    values.InputTypes[0] = 4;
    EXPECT_TRUE(AddressConfigEncoder::BuildSave(smoke, values).Commands.isEmpty());
}
