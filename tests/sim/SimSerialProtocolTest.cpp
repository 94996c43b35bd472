// The serial device protocol of the core against the simulated device on its pty: the identity,
// the read sequence, lost and misshapen replies, writes and commands through the config handler.
#include "core/app/DebugLog.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "sim/SimRecorder.h"
#include "sim/SimSerialDevice.h"
#include "support/ByteLiterals.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SerialProtocolTest : public ::testing::Test {
protected:
    // The recorder is attached before the device opens, so every frame of the session is captured.
    void SetUp() override {
        Device.SetPollInterval(0);
        Device.SetTextInterval(0);
        Device.SetRecorder(&Recorder);
        QString error;
        ASSERT_TRUE(Device.Open(&error)) << error.toStdString();
        ASSERT_TRUE(Transport.OpenSerialPath(Device.PortPath()));
        Protocol = &SerialDeviceProtocolClass::Of(Handler, Transport);
        // A short item timeout keeps the three attempts for an unanswered item quick.
        Protocol->SetItemTimeout(150);
    }

    // Identity, then the whole read; the names of the items left unanswered.
    QStringList Connect() {
        // The second argument of readFinished holds the names of the items that got no answer.
        QSignalSpy finished(Protocol, &SerialDeviceProtocolClass::readFinished);
        // The window's 1-second timer asks again while nobody answers (quicker here).
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [this] { Protocol->Detector().Tick(); });
        ticker.start(300);
        Protocol->Detector().Start();
        EXPECT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 15000));
        // If the read never finished, a marker entry is returned so that any test expecting an
        // empty list fails.
        return finished.isEmpty() ? QStringList{QStringLiteral("(no end)")}
                                  : finished.first().at(1).toStringList();
    }

    // The read frames the device received, as item numbers.
    QList<int> ItemsRead() const {
        // Only 4-byte frames starting 0x11 are counted. Writes, actions, commands and the "13 01
        // 00 00" status poll are left out.
        QList<int> items;
        for (const SimRecord& record : Recorder.received())
            if (record.Bytes.size() == 4 && quint8(record.Bytes.at(0)) == 0x11)
                items.append(quint8(record.Bytes.at(1)));
        return items;
    }

    UnitInfoClass* Unit() const { return Handler.CurrentUnit(); }

    // Recorder is declared before Device, so it is destroyed after Device, which holds a pointer
    // to it.
    SimRecorder Recorder;
    SimSerialDevice Device;
    CommunicationClass Transport;
    UnitConfigHandlerClass Handler;
    // Obtained from SerialDeviceProtocolClass::Of in SetUp.
    SerialDeviceProtocolClass* Protocol = nullptr;
};

} // namespace

TEST_F(SerialProtocolTest, AMiniUnitIsReadInItsOrderAndNothingAfterItsLastItem) {
    Device.SetHardwareType(5);
    EXPECT_TRUE(Connect().isEmpty());
    // The wait gives any read after the last item time to show up in the recording.
    QTest::qWait(300);
    // Identity 0x01 and firmware 0x09 come first, then the mini sequence the device test also
    // walks through.
    const QList<int> expected = {0x01, 0x09, 0x07, 0x02, 0x03, 0x50, 0x51, 0x52, 0x53, 0x54,
                                 0x55, 0x56, 0x59, 0x5A, 0x5B, 0x5C, 0x04, 0x08, 0x0C, 0x0D,
                                 0x0E, 0x12, 0x13, 0x0F, 0x10, 0x14, 0x57, 0x58};
    EXPECT_EQ(ItemsRead(), expected);
    ASSERT_NE(Unit(), nullptr);
    EXPECT_EQ(Unit()->SocketType, UnitInfoClass::SOCKET_SERIAL);
    EXPECT_EQ(Unit()->Mac, Device.MacText());
    // The wire value 0x14 is 20; 20 - 10 gives 10.
    EXPECT_EQ(Unit()->FindKey(4356)->Value, 10) << "20 on the wire less the offset of 10";
    // Item 2's "3C 00" is little-endian 60.
    EXPECT_EQ(Unit()->FindKey(4355)->Value, 60);
    EXPECT_EQ(Unit()->FindKey(KeyIds::KEY_OUTPUT_1_STATUS)->DataText(), QStringLiteral("Deactivated"));
    EXPECT_EQ(Protocol->Detector().SecondsLeft(), 0);
}

TEST_F(SerialProtocolTest, ATesterAndADetectorHaveTheirOwnSequences) {
    for (const quint8 hardware : {3, 1}) {
        // The recording is cleared on each pass, so the list holds only this connect's reads.
        Recorder.clear();
        Device.SetHardwareType(hardware);
        EXPECT_TRUE(Connect().isEmpty()) << int(hardware);
        const QList<int> tester = {1, 9, 7, 2, 3, 4, 8, 12, 13, 14, 18, 19};
        const QList<int> detector = {1, 9, 7, 2, 3, 5, 6, 10, 4, 8, 12, 13, 14, 18, 19, 15, 16, 17, 20};
        EXPECT_EQ(ItemsRead(), hardware == 3 ? tester : detector) << int(hardware);
    }
}

TEST_F(SerialProtocolTest, ALostReplyIsAskedAgainAndThenNamedAsMissing) {
    // Five reads answered, then silence: each later item is asked three times, then skipped.
    SimSerialMisbehaviour misbehave;
    // Reads 1, 9, 7, 2 and 3 are answered. The seven tester items from 4 on are not, which matches
    // the seven names expected.
    misbehave.StopAfterReads = 5;
    Device.SetMisbehaviour(misbehave);
    Device.SetHardwareType(3);
    const QStringList missing = Connect();
    EXPECT_EQ(missing,
              (QStringList{"Radio Signal Strength", "Selected Radio Channel", "Radio Retransmissions",
                           "Last Radio Contact", "Radio Status", "Parent MAC", "Parent NWK"}));
    EXPECT_EQ(ItemsRead().count(4), 3) << "asked three times in all";
    EXPECT_FALSE(Protocol->ReadRunning());
}

TEST_F(SerialProtocolTest, SplitNoisyAndDoubledRepliesLoseNothing) {
    // Each option text is a separate session on the same open device; seed=3 makes the dropped
    // replies the same on every run.
    for (const char* text : {"split-last,noise=1", "split,gap=40,duplicate=1", "delay=60,drop=0.2,seed=3"}) {
        SimSerialMisbehaviour misbehave;
        QString error;
        ASSERT_TRUE(misbehave.ApplyOptionText(QLatin1String(text), &error)) << error.toStdString();
        Device.SetMisbehaviour(misbehave);
        Device.SetHardwareType(1);
        EXPECT_TRUE(Connect().isEmpty()) << text;
        ASSERT_NE(Unit(), nullptr);
        EXPECT_EQ(Unit()->FindKey(4355)->Value, 60) << text;
        EXPECT_NE(Unit()->FindKey(4372), nullptr) << text;
    }
}

TEST_F(SerialProtocolTest, WritesAndCommandsGoThroughTheHandlersHooksBesideTheBackup) {
    Device.SetHardwareType(5);
    ASSERT_TRUE(Connect().isEmpty());
    // One set of hooks on the handler: the jobs, which carry the serial protocol too.
    UnitJobsClass& jobs = UnitJobsClass::Of(Handler);
    EXPECT_EQ(&Handler.Hooks(), static_cast<UnitConfigHooks*>(&jobs));
    EXPECT_FALSE(Handler.BackupRunning());

    Recorder.clear();
    const QList<KeyChange> changes = {{4356, QStringLiteral("5"), 2, QString()},
                                      {4355, QStringLiteral("15"), 8, QString()},
                                      {4411, QStringLiteral("Yes"), 1, QString()}};
    const KeyChangeResult result = Handler.SendKeyChanges(Unit()->Mac, QString(), changes);
    ASSERT_TRUE(result.Ok());
    // 4356 "5" goes out as 5 + 10 = 0x0F on item 3, 4355 "15" as little-endian "0F 00" on item 2,
    // and 4411 "Yes" as 01 on item 0x5B. They go in the order of the changes.
    EXPECT_EQ(result.Packets,
              (QList<QByteArray>{Hex("10 03 01 00 0F"), Hex("10 02 02 00 0F 00"), Hex("10 5B 01 00 01")}));
    // The packets go out after SendKeyChanges returns, so the test waits until the device has
    // applied them.
    ASSERT_TRUE(WaitUntil([&] { return Device.ItemValue(2) == Hex("0F 00"); }));
    EXPECT_EQ(Device.ItemValue(3), Hex("0F"));

    // One refused value: nothing at all goes out.
    Recorder.clear();
    const QList<KeyChange> refused = {{4355, QStringLiteral("30"), 8, QString()},
                                      {4361, QStringLiteral("0012AB37"), 0, QString()}};
    // The first change would be accepted on its own. Because 4361 is refused, the whole batch is
    // refused and neither change is sent.
    const KeyChangeResult refusal = Handler.SendKeyChanges(Unit()->Mac, QString(), refused);
    ASSERT_FALSE(refusal.Ok());
    EXPECT_EQ(refusal.Refusal->KeyId, 4361);
    // The pause gives any stray frame time to reach the recorder before it is checked for
    // emptiness.
    QTest::qWait(150);
    EXPECT_TRUE(Recorder.received().isEmpty());
    EXPECT_EQ(Device.ItemValue(2), Hex("0F 00"));

    // A menu read rereads from the firmware item; a command goes as its frame.
    QSignalSpy finished(Protocol, &SerialDeviceProtocolClass::readFinished);
    EXPECT_TRUE(Handler.RequestKeyGroup(KeyIds::GROUP_CUSTOM));
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
    // The value written above, 5, reads back through the reread.
    EXPECT_EQ(Unit()->FindKey(4356)->Value, 5);
    EXPECT_EQ(ItemsRead().first(), 9);
    const int reboots = Device.Reboots();
    EXPECT_TRUE(Handler.PostCommand(KeyIds::COMMAND_REBOOT));
    ASSERT_TRUE(WaitUntil([&] { return Device.Reboots() == reboots + 1; }));
}

TEST_F(SerialProtocolTest, EveryIdentityReplyEndsTheDetection) {
    Device.SetHardwareType(1);
    ASSERT_TRUE(Connect().isEmpty());
    // The device is open; a reconnect starts the countdown again and the answer ends it.
    QSignalSpy nobody(&Protocol->Detector(), &SerialDeviceDetector::noDeviceDetected);
    QSignalSpy opened(Protocol, &SerialDeviceProtocolClass::deviceOpened);
    // Start is called again on a device that is already open; the identity reply ends the
    // countdown.
    Protocol->Detector().Start();
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(Protocol->Detector().SecondsLeft(), 0);
    // One tick more than the detection countdown would need to expire if it had not been stopped.
    for (int i = 0; i < SerialDeviceDetector::DETECTION_SECONDS + 1; ++i)
        Protocol->Detector().Tick();
    EXPECT_TRUE(nobody.isEmpty()) << "a device that answered is never reported missing";
}
