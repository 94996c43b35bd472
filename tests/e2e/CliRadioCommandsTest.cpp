/*
 * Drives the device, zone, export and tree commands in process against the demo unit that has the
 * wireless network, and checks what reaches the simulator. Run clears the recorder before each
 * call, so RadioWrites sees only that call's entries, with the password entry left out. One test
 * expects exactly one entry per accepted command. Another expects refused arguments to exit with
 * 2, name the bad value and send nothing. A third checks the reprinted list, the CSV export, the
 * tree and a device test run.
 */
#include "CliTestSupport.h"
#include "core/unit/KeyIds.h"

#include <QFile>

namespace {

constexpr int GATEWAY_UNIT = 1; // the demo unit with the wireless network
const char* const DEVICE = "024F513700A10000";

class RadioCommandsTest : public CliSiteTest {
protected:
    // The radio key entries of every write the unit received, as "KKKK:value hex".
    QStringList RadioWrites() {
        // Each entry becomes a key id formatted as four zero-padded upper-case hex digits, then a
        // colon and the value's hex, so id 0x2C would read 002C.
        QStringList entries;
        // Every write also carries the password entry (see SentPacket), so it is skipped here and
        // only the radio entry under test remains.
        for (const SentPacket& packet : Writes(GATEWAY_UNIT))
            for (const SentEntry& entry : packet.Entries)
                if (entry.Id != KeyIds::KEY_PASSWORD)
                    entries.append(QStringLiteral("%1:").arg(entry.Id, 4, 16, QLatin1Char('0')).toUpper() +
                                   QString::fromLatin1(entry.Value.toHex().toUpper()));
        return entries;
    }
    CliResult Run(const QStringList& arguments) {
        // The recorder keeps every request since setup, so without this clear each case would also
        // see the earlier cases' writes and fail the single-entry comparison.
        Site.Recorder().clear();
        return RunInProcess(Tcp(GATEWAY_UNIT) + arguments);
    }
};

// Hex of the ASCII text, so Hex(DEVICE) is the hex of its sixteen characters, not of the eight
// bytes they spell; the expected entries carry the address as text.
QString Hex(const QByteArray& text) {
    return QString::fromLatin1(text.toHex().toUpper());
}

} // namespace

TEST_F(RadioCommandsTest, DeviceAndZoneCommandsReachTheUnitByteForByte) {
    const QString mac = Mac(GATEWAY_UNIT);
    const QString dev = Hex(DEVICE);
    const QString all = Hex("FFFFFFFFFFFFFFFF");
    struct Case {
        QStringList Arguments;
        QString Entry;
    };
    // Numbers appear as big-endian hex of the argument: battery 1350 is 0546, temperature -4 is FC
    // and Alarm Output Time 301 is 012D. The flash case passes the address in lower case and must
    // produce the same bytes as DEVICE.
    const QList<Case> cases = {
        {{"device", mac, "flash", "024f513700a10000"}, "103F:" + dev + "000A"},
        {{"device", mac, "siren", DEVICE, "45"}, "102F:" + dev + "001E"},
        {{"device", mac, "output", DEVICE, "1", "on"}, "103E:" + dev + "0100000A"},
        {{"device", mac, "output", DEVICE, "3", "off"}, "103E:" + dev + "0002000A"},
        {{"device", mac, "clear-resends", DEVICE}, "1040:" + dev + "000A"},
        {{"device", mac, "rename", DEVICE, "Hall"}, "1033:" + dev + "00" + Hex("Hall") + "00"},
        {{"device", mac, "zone", DEVICE, "3"}, "1033:" + dev + "0103"},
        {{"device", mac, "disable", "all"}, "1033:" + all + "0201"},
        {{"device", mac, "enable", DEVICE}, "1033:" + dev + "0200"},
        {{"device", mac, "input-type", DEVICE, "2", "6"}, "1033:" + dev + "030106"},
        {{"device", mac, "clear-errors", "all"}, "1033:" + all + "04"},
        {{"device", mac, "simulate", DEVICE, "temperature", "--", "-4"}, "1042:" + dev + "02FC"},
        {{"device", mac, "simulate", DEVICE, "battery", "1350"}, "1042:" + dev + "010546"},
        {{"device", mac, "simulate", DEVICE, "status", "4a"}, "1042:" + dev + "004A"},
        {{"device", mac, "delete", DEVICE}, "102D:" + dev},
        {{"device", mac, "add", "0011223344556677"}, "102C:" + Hex("0011223344556677")},
        {{"zone", mac, "arm", "2"}, "1037:0202"},
        {{"zone", mac, "arm-home", "2"}, "1037:0203"},
        {{"zone", mac, "disarm", "2"}, "1037:0201"},
        {{"zone", mac, "ack", "2"}, "1041:02"},
        {{"zone", mac, "set", "2", "Name=Hall", "Alarm Output Time=301"},
         "1035:02"
         "0004" +
             Hex("Hall") + "0602012D"},
        {{"zone", mac, "new", "Name=Garage", "Auto Restore=Yes", "Alarm Output 1=00112233AABBCCDD:1"},
         "1035:00"
         "0006" +
             Hex("Garage") +
             "020900112233AABBCCDD01"
             "0A0100"
             "0B0101"
             "0C0100"
             "0E0100"},
        {{"zone", mac, "delete", "all"}, "1036:FF"},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the trace adds the failing command line to each assertion's
        // message.
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        const CliResult result = Run(c.Arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
        // Exactly one radio entry is expected; a second write or an extra entry fails the
        // comparison.
        EXPECT_EQ(RadioWrites(), QStringList{c.Entry});
    }
}

TEST_F(RadioCommandsTest, RefusalsNameTheValueAndSendNothing) {
    const QString mac = Mac(GATEWAY_UNIT);
    // Each pair holds arguments and a text the error must contain. The cases include out-of-range
    // numbers, a non-hex address, a 65-character name whose error mentions 64, a flash of all
    // devices, an output address with nothing after its colon, and an unknown zone field.
    const QList<std::pair<QStringList, const char*>> cases = {
        {{"device", mac, "siren", DEVICE, "0"}, "Seconds 0"},
        {{"device", mac, "output", DEVICE, "0", "on"}, "Output 0"},
        {{"device", mac, "test", DEVICE, "70000"}, "Count 70000"},
        {{"device", mac, "flash", "all"}, "FFFFFFFFFFFFFFFF"},
        {{"device", mac, "simulate", DEVICE, "poll", "65536"}, "Poll time 65536"},
        {{"device", mac, "add", "00112233445566G7"}, "00112233445566G7"},
        {{"device", mac, "rename", DEVICE, QString(65, QLatin1Char('n'))}, "64"},
        {{"zone", mac, "arm", "255"}, "Zone 255"},
        {{"zone", mac, "set", "2", "Alarm Output Time=65536"}, "65536"},
        {{"zone", mac, "new", "Fault Output 1=00112233AABBCCDD:"}, "00112233AABBCCDD:"},
        {{"zone", mac, "new", "Colour=red"}, "Colour"},
    };
    for (const auto& [arguments, mentions] : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(result.Err.contains(mentions)) << result.Err.constData();
        // Run cleared the recorder, so an empty list shows that the refusal came before any write.
        EXPECT_TRUE(RadioWrites().isEmpty());
    }
}

TEST_F(RadioCommandsTest, ListCommandsPrintTheListAgain) {
    const QString mac = Mac(GATEWAY_UNIT);
    // The name contains ';', the CSV separator, so both the list reprinted after the rename and
    // the export below must keep it whole.
    CliResult result = Run({"--json", "device", mac, "rename", DEVICE, "Kitchen;1"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    bool renamed = false;
    for (const QJsonObject& row : result.Rows())
        renamed |= row.value(QStringLiteral("Address")).toString() == QLatin1String(DEVICE) &&
                   row.value(QStringLiteral("Name")).toString() == QLatin1String("Kitchen;1");
    EXPECT_TRUE(renamed);

    // The export writes the window's CSV, the name with ";" quoted.
    const QString path = WorkDir() + QStringLiteral("/devices.csv");
    result = Run({"export", mac, "devices", path});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("**********************\nList file for MAC: " + mac.toLatin1()));
    EXPECT_TRUE(
        text.contains("\nPos;Address;NWK;Parent NWK;Parent List;Name;Zone (Area);Status;Disabled;Input "
                      "Types;Radio Strength;Resends;Com Errors;Joins;Battery;Main Power;Timeout;Product;"
                      "Info;\n"));
    // Quoted because the name holds the separator; unquoted, it would split into two columns.
    EXPECT_TRUE(text.contains(";\"Kitchen;1\";"));

    result = Run({"tree", mac});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    EXPECT_TRUE(result.Out.contains("Q7 Gateway"));

    // A test runs until the unit reports it done.
    result = Run({"--json", "device", mac, "test", DEVICE, "3"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    // One row that is Done with 3 packets shows the command waited for the unit's completion
    // report.
    ASSERT_EQ(result.Rows().size(), 1);
    EXPECT_EQ(result.Rows().first().value(QStringLiteral("Status")).toString(), QStringLiteral("Done"));
    EXPECT_EQ(result.Rows().first().value(QStringLiteral("Packets")).toString(), QStringLiteral("3"));
}
