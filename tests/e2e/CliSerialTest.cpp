// The serial commands of unitscope-cli against the demo site's simulated device on its pty.
#include "e2e/CliTestSupport.h"
#include "sim/SimRecorder.h"
#include "sim/SimSerialDevice.h"
#include "support/ByteLiterals.h"

namespace {

class CliSerialTest : public CliSiteTest {
protected:
    // Requires at least one simulated serial device and zeroes its poll and text intervals; only
    // the live test sets a text interval again (200) before reading lines.
    void SetUp() override {
        CliSiteTest::SetUp();
        ASSERT_GE(Site.SerialDeviceCount(), 1);
        Device = Site.SerialDevice(0);
        Device->SetPollInterval(0);
        Device->SetTextInterval(0);
    }

    // Points the program at the first device's pty, with a timeout given as text and the test's
    // work folder; callers append the command.
    QStringList Serial(const QString& timeout = QStringLiteral("0.3")) const {
        return {QStringLiteral("--serial-port"), Site.SerialDevicePaths().first(),
                QStringLiteral("--timeout"),     timeout,
                QStringLiteral("--work-dir"),    WorkDir()};
    }

    // The frames the device received (reads, writes, commands).
    QList<QByteArray> Received() {
        QList<QByteArray> frames;
        // The recorder holds records of other carriers too, so only serial records count here.
        for (const SimRecord& record : Site.Recorder().received())
            if (record.Carrier == QLatin1String("serial"))
                frames.append(record.Bytes);
        return frames;
    }

    static QString ValueOf(const CliResult& result, const QString& label) {
        for (const QJsonObject& row : result.Rows())
            if (row.value(QStringLiteral("Label")).toString() == label)
                return row.value(QStringLiteral("Value")).toString();
        // A missing label gives the marker '(no row)', so EXPECT_NE against it proves a row exists
        // without fixing its value.
        return QStringLiteral("(no row)");
    }

    SimSerialDevice* Device = nullptr;
};

} // namespace

TEST_F(CliSerialTest, ReadPrintsEveryItemOfTheDevice) {
    // RunProgram starts the built executable rather than CliRunner, with its home set to the
    // test's folder.
    const CliResult result =
        RunProgram(Serial() + QStringList{QStringLiteral("--json"), QStringLiteral("read")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    EXPECT_EQ(ValueOf(result, QStringLiteral("Device Mac Address")), Device->MacText());
    EXPECT_EQ(ValueOf(result, QStringLiteral("Poll time (min)")), QStringLiteral("60"));
    EXPECT_NE(ValueOf(result, QStringLiteral("Radio Tx Power (dBm)")), QStringLiteral("(no row)"));
    EXPECT_NE(ValueOf(result, QStringLiteral("Output 2 Follows Input 2")), QStringLiteral("(no row)"));
    // The device's own MAC may be named; another one is refused.
    EXPECT_EQ(RunInProcess(Serial() + QStringList{QStringLiteral("read"), Device->MacText()}).ExitCode, 0);
    const CliResult other = RunInProcess(
        Serial() + QStringList{QStringLiteral("read"), QStringLiteral("01 02 03 04 05 06 07 08")});
    EXPECT_EQ(other.ExitCode, 2);
    EXPECT_TRUE(other.Err.contains("A different device answers")) << other.Err.constData();
}

TEST_F(CliSerialTest, SetWritesOptionTextsAndNumbersThenReadsBack) {
    const CliResult result =
        RunInProcess(Serial() + QStringList{QStringLiteral("--json"), QStringLiteral("set"),
                                            QStringLiteral("Radio Tx Power (dBm)=20"),
                                            QStringLiteral("Poll time (min)=15"),
                                            QStringLiteral("Output 1 Follows Input 1=Yes")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    const QList<QByteArray> frames = Received();
    // Each frame ends in the value: 20 becomes 14, poll time 15 becomes 0F 00 with the low byte
    // first, and Yes becomes 01.
    EXPECT_TRUE(frames.contains(Hex("10 03 01 00 14")));
    EXPECT_TRUE(frames.contains(Hex("10 02 02 00 0F 00")));
    EXPECT_TRUE(frames.contains(Hex("10 5B 01 00 01")));
    EXPECT_EQ(Device->ItemValue(2), Hex("0F 00"));
    EXPECT_EQ(ValueOf(result, QStringLiteral("Poll time (min)")), QStringLiteral("15"))
        << "read back after writing";
}

TEST_F(CliSerialTest, ARefusedValueSendsNothing) {
    const struct {
        const char* Argument;
        const char* Says;
    } cases[] = {
        {"Extended PanID=0012AB370000513", "Extended PanID"},
        {"Device TC Link Key=XYZ", "Device TC Link Key"},
        {"Min Temperature (C)=300", "300"},
        {"Poll time (min)=70000", "70000"},
        {"Radio Signal Strength=5", "Radio Signal Strength"},
    };
    // The recorder is cleared per case so Received shows only that run; the PanID is one hex digit
    // short, and the others are non-hex text, out-of-range numbers and an item set refuses.
    for (const auto& refused : cases) {
        Site.Recorder().clear();
        const CliResult result =
            RunInProcess(Serial() + QStringList{QStringLiteral("set"), QLatin1String(refused.Argument)});
        EXPECT_EQ(result.ExitCode, 2) << refused.Argument;
        EXPECT_TRUE(result.Err.contains(refused.Says)) << result.Err.constData();
        EXPECT_TRUE(Received().isEmpty()) << refused.Argument << ": nothing may reach the device";
    }
}

TEST_F(CliSerialTest, SilentAndFailingDevicesAreNamed) {
    // A silent device fails the identity request, which gives exit code 1 rather than 2.
    Device->SetSilent(true);
    const CliResult silent = RunInProcess(Serial() + QStringList{QStringLiteral("read")});
    EXPECT_EQ(silent.ExitCode, 1);
    EXPECT_TRUE(silent.Err.contains("No device answered the identity request")) << silent.Err.constData();
    Device->SetSilent(false);

    // The device stops answering before the end: the read names what is missing.
    SimSerialMisbehaviour stops;
    // After 26 reads the device stops answering, and the error must name the unanswered items,
    // these two among them.
    stops.StopAfterReads = 26;
    Device->SetMisbehaviour(stops);
    const CliResult partial = RunInProcess(Serial() + QStringList{QStringLiteral("read")});
    EXPECT_EQ(partial.ExitCode, 1);
    EXPECT_TRUE(partial.Err.contains("left items unanswered")) << partial.Err.constData();
    EXPECT_TRUE(partial.Err.contains("Analog Value Input 1, Analog Value Input 2"))
        << partial.Err.constData();
}

TEST_F(CliSerialTest, SplitNoisyRepliesStillReadWhole) {
    SimSerialMisbehaviour split;
    // Replies are split with a 25 ms gap and NoiseFraction 0.5, and the read must still yield poll
    // time 60.
    split.SplitBeforeLast = true;
    split.SplitGapMs = 25;
    split.NoiseFraction = 0.5;
    Device->SetMisbehaviour(split);
    const CliResult result =
        RunInProcess(Serial() + QStringList{QStringLiteral("--json"), QStringLiteral("read")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    EXPECT_EQ(ValueOf(result, QStringLiteral("Poll time (min)")), QStringLiteral("60"));
}

TEST_F(CliSerialTest, CommandsDebugTextAndLiveLines) {
    // The count is taken first so the check stays relative to any reboots before it.
    const int reboots = Device->Reboots();
    EXPECT_EQ(
        RunInProcess(Serial() + QStringList{QStringLiteral("command"), QStringLiteral("reboot")}).ExitCode,
        0);
    EXPECT_EQ(Device->Reboots(), reboots + 1);
    Site.Recorder().clear();
    EXPECT_EQ(
        RunInProcess(Serial() + QStringList{QStringLiteral("command"), QStringLiteral("toggle-output-1")})
            .ExitCode,
        0);
    EXPECT_TRUE(Received().contains(Hex("13 5D 01 00 01")))
        << "output 1 reads Deactivated, so it is switched on";
    EXPECT_EQ(
        RunInProcess(Serial() + QStringList{QStringLiteral("command"), QStringLiteral("explode")}).ExitCode,
        2);

    EXPECT_EQ(
        RunInProcess(Serial() + QStringList{QStringLiteral("debugtext"), QStringLiteral(">status")}).ExitCode,
        0);
    // The leading '>' is not part of what the device receives; only status is recorded.
    EXPECT_TRUE(Device->TextCommands().contains(QByteArray("status")));

    Device->SetTextInterval(200);
    // Each printed line must start with a millisecond timestamp, a bracketed number and RADIO.
    const CliResult live = RunProgram(Serial() + QStringList{QStringLiteral("live"), QStringLiteral("1")});
    EXPECT_EQ(live.ExitCode, 0) << live.Err.constData();
    EXPECT_TRUE(QString::fromUtf8(live.Out).contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: \\[\\d+\\] RADIO"),
        QRegularExpression::MultilineOption)))
        << live.Out.constData();
}
