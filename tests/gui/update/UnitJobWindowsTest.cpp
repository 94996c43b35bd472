// The unit window's firmware upload, backup and restore against the demo site, with screenshots of
// "Update progress", "Backup progress", "Restore progress" and the restore preview.
#include "gui/update/UnitJobWindows.h"

#include "../unit/UnitWindowFixture.h"
#include "core/app/DebugLog.h"
#include "core/backup/UnitBackupClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/KeyIds.h"
#include "gui/update/TFormBackupProgress.h"
#include "gui/update/TFormRestorePreview.h"
#include "gui/update/TFormRestoreProgress.h"
#include "gui/update/TFormUpdate.h"
#include "gui/update/UnitJobDialogs.h"

#include <QDir>
#include <QFile>
#include <QPixmap>

namespace {

// Demo unit index used by every test in this file.
constexpr int GATEWAY_UNIT = 1;

// Scripted answers for the job windows' dialogs. Each question is logged; file choice, the
// backup-first choice and the restore sections come from the fields the test sets.
class ScriptedJobDialogs : public UnitJobDialogs {
public:
    QString FileToOpen;
    bool BackupFirst = true;
    QStringList Confirmations;
    QStringList Messages;
    QList<RestoreChange> Changes;
    // By default a restore preview accepts every section.
    int Sections = RestorePlanClass::ALL_SECTIONS;

    bool Confirm(QWidget*, const QString& text) override {
        Confirmations.append(text);
        // Every plain confirmation goes ahead.
        return true;
    }
    void ShowMessage(QWidget*, const QString& text) override { Messages.append(text); }
    QString OpenFileName(QWidget*, const QString&) override { return FileToOpen; }
    bool ConfirmFirmware(QWidget*, const QString& text, bool& backupFirst) override {
        Confirmations.append(text);
        // Fails the test if the dialog is ever offered with "backup first" unticked, then applies
        // the scripted choice.
        EXPECT_TRUE(backupFirst); // offered ticked
        backupFirst = BackupFirst;
        return true;
    }
    std::optional<int> PreviewRestore(QWidget*, const QList<RestoreChange>& changes,
                                      const QStringList&) override {
        Changes = changes;
        // Keeps the offered changes for the test to inspect and answers with the scripted section
        // mask.
        return Sections;
    }
};

void Screenshot(QWidget& widget, const char* name) {
    // Saves under /tmp by name, replacing any earlier image; the save result is not checked, so a
    // failed save does not fail the test.
    widget.grab().save(QStringLiteral("/tmp/") + QLatin1String(name) + QStringLiteral(".png"));
}

class JobWindowsTest : public UnitWindowTest {
protected:
    void SetUp() override {
        UnitWindowTest::SetUp();
        // The job windows are found as a child of the unit window; a missing child stops SetUp
        // before the dialogs are set.
        Jobs = Window->findChild<UnitJobWindows*>();
        ASSERT_NE(Jobs, nullptr);
        Jobs->SetDialogs(&JobDialogs);
    }
    QString Write(const char* name, const QByteArray& bytes) {
        // Files go into the temporary home's work folder, the same folder the backups are written
        // to.
        const QString path = QDir(Home.workFolder()).filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    UnitJobWindows* Jobs = nullptr;
    ScriptedJobDialogs JobDialogs;
};

} // namespace

TEST_F(JobWindowsTest, FirmwareUploadAfterABackup) {
    ASSERT_NE(OpenDemoUnit(GATEWAY_UNIT), nullptr);
    QByteArray firmware = "PRODUCT:RDM32 Q7 Gateway;PVER:4.0.0;";
    // The header text is 36 bytes, so the file is 36 + 6000 = 6036 bytes, the size the
    // confirmation and the byte counter both show.
    firmware.append(QByteArray(6000, '\x33'));
    JobDialogs.FileToOpen = Write("gateway.bin", firmware);
    Jobs->UpdateFirmware(false);
    ASSERT_EQ(JobDialogs.Confirmations.size(), 1);
    EXPECT_TRUE(JobDialogs.Confirmations[0].startsWith(QLatin1String(
        "Firmware file loaded. Correct file?\nProduct: RDM32 Q7 Gateway\nVersion: 4.0.0\nSize: 6036")));
    // The demo unit reports v4.1.0, so a 4.0.0 file draws the "older than" note in the same
    // confirmation.
    EXPECT_TRUE(JobDialogs.Confirmations[0].contains(QLatin1String("older than the unit's v4.1.0")));

    TFormUpdate& update = Jobs->UpdateWindow();
    ASSERT_TRUE(WaitUntil([&] { return update.StatusText() == QLatin1String("Firmware updated!"); }, 10000))
        << update.StatusText().toStdString();
    EXPECT_EQ(update.BytesText(), QStringLiteral("6036 bytes / 6036 bytes"));
    EXPECT_EQ(update.PercentText(), QStringLiteral("100%"));
    EXPECT_EQ(update.ButtonText(), QStringLiteral("OK"));
    EXPECT_TRUE(update.BarIsGreen());
    EXPECT_EQ(update.ElapsedText(), QStringLiteral("0:00"));
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).FirmwareUpdates(), 1);
    // BackupFirst keeps its default of true, so a backup ran before the upload and left exactly
    // one settings file.
    EXPECT_EQ(Jobs->BackupWindow().Lines().last(), QStringLiteral("Backup done!"));
    EXPECT_EQ(QDir(Home.workFolder()).entryList({QStringLiteral("UnitSettings_*.cfg")}).size(), 1);
    // The unit is asked again in the background: it now reports the file's version.
    EXPECT_TRUE(
        WaitUntil([&] { return update.VerifyText() == QLatin1String("Unit is running v4.0.0"); }, 15000))
        << update.VerifyText().toStdString();
    Screenshot(update, "fw_update_progress");
}

TEST_F(JobWindowsTest, WrongFileIsRefusedAndNothingIsSentOutsideTheDebugMode) {
    ASSERT_NE(OpenDemoUnit(GATEWAY_UNIT), nullptr);
    // The file names another product than the unit's, so the product check rejects it.
    JobDialogs.FileToOpen = Write("other.bin", "PRODUCT:XG900;PVER:1.0;" + QByteArray(3000, 'x'));
    JobDialogs.BackupFirst = false;
    // The ten seconds of start-up logging do not lift the product check.
    DebugLog::instance().setCountdown(DebugLog::START_COUNTDOWN);
    // Clearing the recorder makes WritesReceived count only what this attempt sends.
    Site.Recorder().clear();
    Jobs->UpdateFirmware(false);
    EXPECT_TRUE(JobDialogs.Confirmations.isEmpty());
    ASSERT_EQ(JobDialogs.Messages.size(), 1);
    EXPECT_TRUE(JobDialogs.Messages[0].startsWith(QLatin1String("Wrong firmware file")));
    // The refusal comes before any packet reaches the unit.
    EXPECT_TRUE(WritesReceived(GATEWAY_UNIT).isEmpty());

    // The debug mode of the hidden code does.
    DebugLog::instance().setCountdown(DebugLog::DEBUG_COUNTDOWN);
    Jobs->UpdateFirmware(false);
    // Resetting the countdown to 0 right away keeps the rest of the test out of debug mode.
    DebugLog::instance().setCountdown(0);
    EXPECT_EQ(JobDialogs.Confirmations.size(), 1);
    Jobs->UpdateWindow().close();
    // The accepted upload is stopped here so it does not keep running after the test.
    UnitJobsClass::Of(Handler()).Firmware().Abort();
}

TEST_F(JobWindowsTest, BackupThenRestoreWithPreview) {
    ASSERT_NE(OpenDemoUnit(GATEWAY_UNIT), nullptr);
    Jobs->BackupSettings();
    TFormBackupProgress& backup = Jobs->BackupWindow();
    // The first message marks the end of the backup; it names the saved file.
    ASSERT_TRUE(WaitUntil([&] { return !JobDialogs.Messages.isEmpty(); }, 10000));
    EXPECT_TRUE(JobDialogs.Messages[0].endsWith(QLatin1String(" saved")))
        << JobDialogs.Messages[0].toStdString();
    EXPECT_EQ(backup.Lines().first(), QStringLiteral("Backup start!"));
    EXPECT_EQ(backup.Lines().last(), QStringLiteral("Backup done!"));
    EXPECT_EQ(backup.ButtonText(), QStringLiteral("OK"));
    Screenshot(backup, "fw_backup_progress");

    const QStringList files = QDir(Home.workFolder()).entryList({QStringLiteral("UnitSettings_*.cfg")});
    ASSERT_EQ(files.size(), 1);
    // The unit is changed after the backup, so the restore has a key and a zone name that differ
    // from the file.
    Site.Unit(GATEWAY_UNIT).SetKey(KeyIds::KEY_SYSTEM_OWNER, "Somebody else");
    Site.Unit(GATEWAY_UNIT).Radio->Zones.first().Name = QStringLiteral("Renamed");
    JobDialogs.FileToOpen = QDir(Home.workFolder()).filePath(files.first());
    // Only keys are written back; zones are left unticked.
    JobDialogs.Sections = RestorePlanClass::KEYS; // zones not ticked
    // Cleared so that only the restore's traffic is recorded.
    Site.Recorder().clear();
    Jobs->RestoreSettings();
    TFormRestoreProgress& restore = Jobs->RestoreWindow();
    ASSERT_TRUE(
        WaitUntil([&] { return restore.LabelText() == QLatin1String("Restoring unit done!"); }, 10000))
        << restore.LabelText().toStdString();
    EXPECT_EQ(restore.ButtonText(), QStringLiteral("OK"));
    EXPECT_EQ(restore.BarValue(), restore.BarMaximum());
    QStringList items;
    for (const RestoreChange& change : JobDialogs.Changes)
        items.append(change.Item);
    // The preview lists both differences, including the zone; the section mask decides only what
    // is written.
    EXPECT_TRUE(items.contains(QStringLiteral("KEY:101 System Owner")))
        << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("ZONE:1 Name")));
    // Keys were written back, the unticked zone was not.
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).KeyValue(KeyIds::KEY_SYSTEM_OWNER).value_or(QByteArray()),
              QByteArray("Norrbacka School"));
    EXPECT_EQ(Site.Unit(GATEWAY_UNIT).Radio->Zones.first().Name, QStringLiteral("Renamed"));
    Screenshot(restore, "fw_restore_progress");

    // The preview is built directly from the recorded changes plus one warning line, independent
    // of the unit window.
    TFormRestorePreview preview(JobDialogs.Changes,
                                {QStringLiteral("DEVICE:FFFFFFFFFFFFFFFF: the address names all devices")});
    preview.resize(720, 400);
    preview.grab().save(QStringLiteral("/tmp/fw_restore_preview.png"));
    const int all = preview.VisibleRows();
    // Unticking ZONES leaves the other three sections set and hides the zone rows.
    preview.SetSectionTicked(RestorePlanClass::ZONES, false);
    EXPECT_EQ(preview.Sections(),
              RestorePlanClass::KEYS | RestorePlanClass::INPUTS | RestorePlanClass::DEVICES);
    EXPECT_LT(preview.VisibleRows(), all);
}

TEST_F(JobWindowsTest, ClosingTheUnitWindowCancelsTheBackup) {
    ASSERT_NE(OpenDemoUnit(GATEWAY_UNIT), nullptr);
    Jobs->BackupSettings();
    // Closing the unit window must stop a running backup at once, with no wait.
    Window->close();
    EXPECT_FALSE(UnitJobsClass::Of(Handler()).Backup().Running());
    EXPECT_TRUE(Jobs->BackupWindow().Lines().last().startsWith(QLatin1String("Backup cancelled")));
}
