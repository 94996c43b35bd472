// Backup and restore from the command line against the demo site: a unit's settings survive a
// factory reset through a settings file, also when the unit loses acknowledgements.
#include "CliTestSupport.h"
#include "core/unit/KeyIds.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int GATEWAY_UNIT = 1; // the demo unit with zones and devices

// The settings file without what changes by itself between two backups: the time stamp, the
// unit's clock, uptime and debug log size, whether a zone is armed (a state, which a restore does
// not write), and the radio's live readings of each device.
QJsonObject Comparable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    root.remove(QStringLiteral("FileSaved"));
    QJsonArray keys;
    for (const QJsonValue& key : root.value(QStringLiteral("Keys")).toArray()) {
        const int id = key.toObject().value(QStringLiteral("Key")).toString().toInt();
        if (id != 9 && id != KeyIds::KEY_SYSTEM_UPTIME && id != KeyIds::KEY_DEBUG_LOG_SIZE)
            keys.append(key);
    }
    root.insert(QStringLiteral("Keys"), keys);
    QJsonArray zones;
    for (const QJsonValue& zone : root.value(QStringLiteral("Zones")).toArray()) {
        QJsonObject object = zone.toObject();
        object.remove(QStringLiteral("Status"));
        zones.append(object);
    }
    root.insert(QStringLiteral("Zones"), zones);
    QJsonArray devices;
    for (const QJsonValue& device : root.value(QStringLiteral("Devices")).toArray()) {
        QJsonObject object = device.toObject();
        for (const char* live : {"TimeoutTimer", "RSSIdet", "RSSIbase", "RSSIString", "Battery", "Resends"})
            object.remove(QLatin1String(live));
        devices.append(object);
    }
    root.insert(QStringLiteral("Devices"), devices);
    return root;
}

QString Line(const CliResult& result) {
    return QString::fromUtf8(result.Out).trimmed().split(QLatin1Char('\n')).last().trimmed();
}

} // namespace

class BackupRestoreTest : public CliSiteTest {
protected:
    void RoundTrip();
};

void BackupRestoreTest::RoundTrip() {
    BackupRestoreTest& site = *this;
    const QStringList tcp = site.Tcp(GATEWAY_UNIT);
    // Settings that differ from the factory state, so the reset really takes something away.
    ASSERT_EQ(site.RunInProcess(
                      tcp + QStringList{QStringLiteral("set"), QStringLiteral("System Owner=Backup test")})
                  .ExitCode,
              0);
    const QString first = QDir(site.WorkDir()).filePath(QStringLiteral("first.cfg"));
    const CliResult backup =
        site.RunInProcess(tcp + QStringList{QStringLiteral("backup"), QStringLiteral("--out"), first});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
    EXPECT_EQ(Line(backup), first);

    ASSERT_EQ(site.RunInProcess(tcp + QStringList{QStringLiteral("command"), QStringLiteral("factory-reset")})
                  .ExitCode,
              0);
    ASSERT_TRUE(site.Site.Unit(GATEWAY_UNIT).Radio->Zones.isEmpty());

    const CliResult restore = site.RunInProcess(tcp + QStringList{QStringLiteral("restore"), first});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();

    const QString second = QDir(site.WorkDir()).filePath(QStringLiteral("second.cfg"));
    ASSERT_EQ(site.RunInProcess(tcp + QStringList{QStringLiteral("backup"), QStringLiteral("--out"), second})
                  .ExitCode,
              0);
    const QJsonObject before = Comparable(first);
    const QJsonObject after = Comparable(second);
    ASSERT_FALSE(before.isEmpty());
    for (const QString& member : before.keys()) {
        const QJsonValue a = before.value(member);
        const QJsonValue b = after.value(member);
        if (!a.isArray()) {
            EXPECT_EQ(a, b) << member.toStdString();
            continue;
        }
        // Element by element, so a difference names the key, input, zone or device.
        ASSERT_EQ(a.toArray().size(), b.toArray().size()) << member.toStdString();
        for (qsizetype i = 0; i < a.toArray().size(); ++i)
            EXPECT_EQ(
                QJsonDocument(a.toArray().at(i).toObject()).toJson(QJsonDocument::Compact).toStdString(),
                QJsonDocument(b.toArray().at(i).toObject()).toJson(QJsonDocument::Compact).toStdString());
    }
}

TEST_F(BackupRestoreTest, BackupFactoryResetRestoreGivesTheSameFile) {
    RoundTrip();
}

TEST_F(BackupRestoreTest, RestoreSurvivesLostAcknowledgements) {
    // Every fifth write acknowledgement is lost: those packets are sent again after 20 seconds.
    SimMisbehaviourSettings lossy;
    lossy.DropAckEvery = 5;
    Site.Unit(GATEWAY_UNIT).Misbehaviour.SetSettings(lossy);
    RoundTrip();
}

TEST_F(BackupRestoreTest, FileOfAnotherUnitNeedsYesAndDryRunShowsChanges) {
    const QString file = QDir(WorkDir()).filePath(QStringLiteral("gateway.cfg"));
    ASSERT_EQ(
        RunInProcess(Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("backup"), QStringLiteral("--out"), file})
            .ExitCode,
        0);
    Site.Recorder().clear();
    const CliResult refused = RunInProcess(Tcp(0) + QStringList{QStringLiteral("restore"), file});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Err.contains("another unit")) << refused.Err.toStdString();
    EXPECT_TRUE(Writes(0).isEmpty());

    ASSERT_EQ(RunInProcess(Tcp(GATEWAY_UNIT) +
                           QStringList{QStringLiteral("set"), QStringLiteral("System Owner=Changed")})
                  .ExitCode,
              0);
    Site.Recorder().clear();
    const CliResult preview =
        RunInProcess(Tcp(GATEWAY_UNIT) + QStringList{QStringLiteral("--json"), QStringLiteral("restore"),
                                                     file, QStringLiteral("--dry-run")});
    ASSERT_EQ(preview.ExitCode, 0) << preview.Err.toStdString();
    const QList<QJsonObject> rows = preview.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("Item")).toString(), QStringLiteral("KEY:101 System Owner"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Unit")).toString(), QStringLiteral("Changed"));
    EXPECT_TRUE(Writes(GATEWAY_UNIT).isEmpty());
}

TEST_F(BackupRestoreTest, BackupAllWritesOneFilePerUnit) {
    const QString folder = QDir(WorkDir()).filePath(QStringLiteral("all"));
    // The third demo unit takes a password; --password is given for all, the others have none
    // and answer whatever the request carries.
    const CliResult result = RunInProcess(
        Udp(QStringLiteral("1")) + QStringList{QStringLiteral("--json"), QStringLiteral("--password"),
                                               QStringLiteral("1234"), QStringLiteral("backup"),
                                               QStringLiteral("--all"), QStringLiteral("--out"), folder});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), 3);
    for (const QJsonObject& row : rows) {
        EXPECT_EQ(row.value(QStringLiteral("Result")).toString(), QStringLiteral("Backup done!"));
        EXPECT_TRUE(QFile::exists(row.value(QStringLiteral("File")).toString()));
    }
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("UnitSettings_*.cfg")}).size(), 3);
}
