// Firmware upload from the command line against the demo site: a good upload, the unit's checksum
// error, a unit that never answers the end, and files refused before anything is sent.
#include "CliTestSupport.h"
#include "core/unit/KeyIds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

namespace {

using FirmwareTest = CliSiteTest;

constexpr int GATEWAY_UNIT = 1;

// Creates the folder if needed and writes the bytes to the named file inside it. It returns the
// path for the command line to use.
QString WriteFile(const QString& folder, const char* name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Starts with the product and version tags, then fills up to size with bytes i*7 cut to a char.
// The header is 36 bytes, so the first filler byte is 36*7 = 252. A size below 36 returns the
// header alone.
QByteArray GatewayFirmware(int size) {
    QByteArray bytes = "PRODUCT:RDM32 Q7 Gateway;PVER:4.2.1;";
    for (int i = static_cast<int>(bytes.size()); i < size; ++i)
        bytes.append(static_cast<char>(i * 7));
    return bytes;
}

// Counts every firmware-upload entry the unit received, whatever step it belongs to.
int FirmwareWrites(const QList<SentPacket>& packets) {
    int count = 0;
    for (const SentPacket& packet : packets)
        for (const SentEntry& entry : packet.Entries)
            if (entry.Id == KeyIds::KEY_UNIT_FIRMWARE_UPLOAD)
                ++count;
    return count;
}

} // namespace

// A 10000-byte file, with --verify, so the result row reports the version the unit runs after the
// upload.
TEST_F(FirmwareTest, UploadStoresTheFirmwareAfterABackup) {
    const QString file = WriteFile(Home.path(), "gateway.bin", GatewayFirmware(10000));
    const CliResult result =
        RunInProcess(Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("--json"), QStringLiteral("firmware"),
                                                     file, QStringLiteral("--verify")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    ASSERT_EQ(result.Rows().size(), 1);
    EXPECT_EQ(result.Rows()[0].value(QStringLiteral("Result")).toString(),
              QStringLiteral("Unit is running v4.2.1"));
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).FirmwareUpdates(), 1);
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).ProductText(), QStringLiteral("RDM32 Q7 Gateway v4.2.1"));
    // Start, ten data packets and the end; the settings were saved first.
    EXPECT_EQ(FirmwareWrites(Received(GATEWAY_UNIT)), 12);
    // Without --no-backup, one settings file is written to the work directory before the upload.
    EXPECT_EQ(QDir(WorkDir()).entryList({QStringLiteral("UnitSettings_*.cfg")}).size(), 1);
    // The unit dropped the TCP connection when it restarted; the version was read over a new one.
    QSet<QString> connections;
    // Each TCP remote endpoint stands for one connection, so two distinct endpoints show the
    // reconnect.
    for (const SimRecord& record : Site.Recorder().received(Mac(GATEWAY_UNIT)))
        if (record.Carrier == QLatin1String("tcp"))
            connections.insert(record.Remote);
    EXPECT_EQ(connections.size(), 2);
}

// The unit rejects the upload with its checksum error. The CLI must pass that word on, exit 1, and
// the unit must not count an update.
TEST_F(FirmwareTest, ChecksumErrorIsNamed) {
    SimMisbehaviourSettings settings;
    settings.FirmwareChkError = true;
    Site.Unit(GATEWAY_UNIT).Misbehaviour.SetSettings(settings);
    const QString file = WriteFile(Home.path(), "gateway.bin", GatewayFirmware(3000));
    const CliResult result = RunInProcess(
        Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("firmware"), file, QStringLiteral("--no-backup")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Err.contains("CHKERROR")) << result.Err.toStdString();
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).FirmwareUpdates(), 0);
}

TEST_F(FirmwareTest, EarlyUpdateOkIsNoSuccess) {
    // A unit that claims success before it has the file: the answer is ignored and the upload keeps
    // waiting for the acknowledgement of its first packet, which never comes.
    SimMisbehaviourSettings settings;
    settings.FirmwareEarlyOk = true;
    Site.Unit(GATEWAY_UNIT).Misbehaviour.SetSettings(settings);
    const QString file = WriteFile(Home.path(), "gateway.bin", GatewayFirmware(3000));
    const CliResult result = RunInProcess(
        Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("firmware"), file, QStringLiteral("--no-backup")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Err.contains("timeout")) << result.Err.toStdString();
}

// Each file must be refused with usage status 2 and an error message before any write reaches the
// unit. The last two cases concern --radio, which requires the Q7 RF product and a version the
// check accepts.
TEST_F(FirmwareTest, RefusedFilesSendNothing) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        QStringList Extra;
    };
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"no tags", QByteArray(5000, 'x'), {}},
        {"empty product", "PRODUCT:;PVER:1.0;" + QByteArray(5000, 'x'), {}},
        {"another product", "PRODUCT:XG900;PVER:1.0;" + QByteArray(5000, 'x'), {}},
        {"radio without Q7 RF",
         "PRODUCT:RDM32 Q7 Gateway;PVER:1.2.3;" + QByteArray(500, 'x'),
         {QStringLiteral("--radio")}},
        {"bad radio version",
         "PRODUCT:Q7 RF;PVER:1.256.3;" + QByteArray(500, 'x'),
         {QStringLiteral("--radio")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Site.Recorder().clear();
        const QString file = WriteFile(Home.path(), "refused.bin", c.Bytes);
        const CliResult result =
            RunInProcess(Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("firmware"), file} + c.Extra);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_FALSE(result.Err.isEmpty());
        EXPECT_TRUE(Writes(GATEWAY_UNIT).isEmpty());
    }
}

// The unit never answers the final step, so the run must end in a timeout with status 1.
TEST_F(FirmwareTest, UnansweredDoneTimesOut) {
    SimMisbehaviourSettings settings;
    settings.FirmwareNoDone = true;
    Site.Unit(GATEWAY_UNIT).Misbehaviour.SetSettings(settings);
    const QString file = WriteFile(Home.path(), "gateway.bin", GatewayFirmware(2500));
    QElapsedTimer elapsed;
    elapsed.start();
    const CliResult result = RunInProcess(
        Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("firmware"), file, QStringLiteral("--no-backup")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Err.contains("timeout")) << result.Err.toStdString();
    // The 20 seconds of the last step, not the three of --timeout.
    EXPECT_GE(elapsed.elapsed(), 19000);
}

// firmware-info reads only the file, so no connection arguments are given.
TEST_F(FirmwareTest, FirmwareInfoNeedsNoUnit) {
    const QString file =
        WriteFile(Home.path(), "radio.bin", "PRODUCT:Q7 RF;PVER:1.2.3;" + QByteArray(2000, 'r'));
    const CliResult result = RunInProcess({QStringLiteral("--json"), QStringLiteral("firmware-info"), file});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("Product")).toString(), QStringLiteral("Q7 RF"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Version")).toString(), QStringLiteral("1.2.3"));
    // Size counts the whole file: a 25-byte header of tags plus 2000 filler bytes gives 2025.
    EXPECT_EQ(rows[0].value(QStringLiteral("Size")).toString(), QStringLiteral("2025"));
    // A file whose product is Q7 RF is classed as radio firmware.
    EXPECT_EQ(rows[0].value(QStringLiteral("Firmware")).toString(), QStringLiteral("radio"));
}
