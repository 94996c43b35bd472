// The simulator's misbehaviours for firmware answers and write acknowledgements, and its factory
// reset of the radio settings: what the firmware, backup and restore tests rely on.
#include "SimTestSupport.h"
#include "core/unit/KeyIds.h"
#include "sim/SimUnit.h"

#include <gtest/gtest.h>

namespace {

// Two big-endian bytes of step number, then the rest; Step(1) starts 00 01 and Step(2) is just 00
// 02.
QByteArray Step(quint16 step, const QByteArray& rest = {}) {
    QByteArray value;
    value.append(static_cast<char>(step >> 8));
    value.append(static_cast<char>(step & 0xFF));
    return value + rest;
}

// The status (and packet number) of the firmware answer to one step; empty when none came.
QByteArray FirmwareAnswer(SimUnit& unit, const QByteArray& value) {
    // The step travels as the value of the firmware upload key in a request of type 0x01.
    const QList<QByteArray> replies = unit.HandleRequest(
        BuildRequest(unit.MacText(), 0x01, QString(), Entry(KeyIds::KEY_UNIT_FIRMWARE_UPLOAD, value)));
    for (const QByteArray& reply : replies) {
        const ParsedReply parsed = ParseReply(reply);
        // Only the body of the first well-formed reply of type 0x05 is taken; other replies are
        // skipped.
        if (parsed.Sound && parsed.Type == 0x05)
            return parsed.Body;
    }
    return {};
}

QByteArray StartValue(const QByteArray& file) {
    // The checksum is a 16-bit byte sum that wraps around. For 1500 bytes of 0x21 it is 49500 =
    // 0xC15C, and the value becomes 00 00 | 00 00 05 DC | C1 5C.
    quint16 sum = 0;
    for (const char byte : file)
        sum = static_cast<quint16>(sum + static_cast<quint8>(byte));
    QByteArray rest;
    for (int shift = 24; shift >= 0; shift -= 8)
        rest.append(static_cast<char>((file.size() >> shift) & 0xFF));
    rest.append(static_cast<char>(sum >> 8));
    rest.append(static_cast<char>(sum & 0xFF));
    return Step(0, rest);
}

} // namespace

TEST(SimJobMisbehaviourTest, OptionTextNamesEachMisbehaviour) {
    SimMisbehaviourSettings settings;
    QString error;
    ASSERT_TRUE(settings.ApplyOptionText(
        QStringLiteral("fw-no-done,fw-wrong-packet=1,fw-early-ok,fw-chkerror,drop-ack-every=5"), &error))
        << error.toStdString();
    EXPECT_TRUE(settings.FirmwareNoDone && settings.FirmwareWrongPacket && settings.FirmwareEarlyOk &&
                settings.FirmwareChkError);
    EXPECT_EQ(settings.DropAckEvery, 5);
    EXPECT_FALSE(settings.IsQuiet());
    // A round trip through JSON must keep the flags and the count.
    const std::optional<SimMisbehaviourSettings> back =
        SimMisbehaviourSettings::FromJson(settings.ToJson(), &error);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->FirmwareChkError);
    EXPECT_EQ(back->DropAckEvery, 5);
}

TEST(SimJobMisbehaviourTest, FirmwareAnswersAsConfigured) {
    // 1500 bytes make one 1024-byte packet and one of 476 bytes.
    const QByteArray file(1500, '\x21');
    struct Case {
        const char* Name;
        void (*Set)(SimMisbehaviourSettings&);
        const char* Packet0; // answer to data packet 0
        const char* Done;    // answer to "done" after both packets
    };
    const Case cases[] = {
        {"well behaved", [](SimMisbehaviourSettings&) {}, "0001 0000", "0002"},
        {"wrong packet", [](SimMisbehaviourSettings& s) { s.FirmwareWrongPacket = true; }, "0001 0001",
         "0002"},
        {"early ok", [](SimMisbehaviourSettings& s) { s.FirmwareEarlyOk = true; }, "0002", "0002"},
        {"checksum error", [](SimMisbehaviourSettings& s) { s.FirmwareChkError = true; }, "0001 0000",
         "0003"},
        {"no done", [](SimMisbehaviourSettings& s) { s.FirmwareNoDone = true; }, "0001 0000", ""},
    };
    // Each case gets a fresh demo unit, so no upload state carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SimUnit unit = SimUnit::Demo(1, 0);
        SimMisbehaviourSettings settings;
        c.Set(settings);
        unit.Misbehaviour.SetSettings(settings);
        EXPECT_EQ(FirmwareAnswer(unit, StartValue(file)), QByteArray::fromHex("0000"));
        // Each data step carries a two-byte packet number before its data; the answer is compared
        // with the table text after its spaces are removed.
        EXPECT_EQ(FirmwareAnswer(unit, Step(1, QByteArray::fromHex("0000") + file.left(1024))),
                  QByteArray::fromHex(QByteArray(c.Packet0).replace(' ', "")));
        // The answer to the second packet is not checked; only packet 0 and "done" differ between
        // the cases.
        FirmwareAnswer(unit, Step(1, QByteArray::fromHex("0001") + file.mid(1024)));
        // An empty Done entry gives an empty byte array, which is what FirmwareAnswer returns when
        // no answer came.
        EXPECT_EQ(FirmwareAnswer(unit, Step(2)), QByteArray::fromHex(c.Done));
    }
}

TEST(SimJobMisbehaviourTest, EveryKthAcknowledgementIsLost) {
    SimUnit unit = SimUnit::Demo(1, 0);
    SimMisbehaviourSettings settings;
    // With every third acknowledgement lost, of six writes the third and the sixth go unanswered.
    settings.DropAckEvery = 3;
    unit.Misbehaviour.SetSettings(settings);
    QList<bool> acknowledged;
    for (int i = 0; i < 6; ++i) {
        const QList<QByteArray> replies = unit.Misbehaviour.ApplyToReplies(unit.HandleRequest(
            BuildRequest(unit.MacText(), 0x01, QString(), Entry(KeyIds::KEY_SYSTEM_OWNER, "Owner"))));
        acknowledged.append(!replies.isEmpty());
    }
    EXPECT_EQ(acknowledged, (QList<bool>{true, true, false, true, true, false}));
}

TEST(SimJobMisbehaviourTest, FactoryResetClearsZonesAndDeviceSettings) {
    SimUnit unit = SimUnit::Demo(3, 1);
    ASSERT_TRUE(unit.Radio.has_value());
    ASSERT_FALSE(unit.Radio->Zones.isEmpty());
    const qsizetype devices = unit.Radio->Devices.size();
    unit.HandleRequest(BuildRequest(unit.MacText(), 0x01, QString(), Entry(KeyIds::COMMAND_FACTORY_RESET)));
    EXPECT_TRUE(unit.Radio->Zones.isEmpty());
    // The reset keeps each joined device but clears its name, zone and input types.
    ASSERT_EQ(unit.Radio->Devices.size(), devices); // still joined
    for (const SimRadioDevice& device : unit.Radio->Devices) {
        EXPECT_TRUE(device.Name.isEmpty());
        EXPECT_EQ(device.ZoneID, 0);
        EXPECT_EQ(device.InputTypes, (std::array<quint8, 2>{0, 0}));
    }
}
