#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class FirmwareVerifyClass;
class TFormBackupProgress;
class TFormRestoreProgress;
class TFormUnitInfo;
class TFormUpdate;
class UnitConfigHandlerClass;
class UnitJobDialogs;
class UnitJobsClass;
struct FirmwareFileInfo;

// The unit window's firmware, backup and restore: the "Update Firmware" buttons of keys 105 and
// 4164 and the "File" menu's "Backup Settings" and "Restore Settings". It asks the questions, shows
// the progress windows and leaves the work to the core's state machines (the same ones the command
// line runs).
class UnitJobWindows : public QObject {
    Q_OBJECT
public:
    UnitJobWindows(TFormUnitInfo& window, UnitConfigHandlerClass& handler);
    ~UnitJobWindows() override;

    void SetDialogs(UnitJobDialogs* dialogs);

    void UpdateFirmware(bool radio);
    void BackupSettings();
    void RestoreSettings();

    TFormUpdate& UpdateWindow() { return *Update; }
    TFormBackupProgress& BackupWindow() { return *BackupProgress; }
    TFormRestoreProgress& RestoreWindow() { return *RestoreProgress; }

private:
    UnitJobDialogs& Dialogs() const;
    bool RefuseWhileBusy();
    void StartUpload(const FirmwareFileInfo& file);
    void ReadUnitThenPreview();
    void OnBackupFinished(bool complete, const QString& message, const QString& path);

    TFormUnitInfo& Window;
    UnitConfigHandlerClass& Handler;
    UnitJobsClass& Jobs;
    std::unique_ptr<UnitJobDialogs> DefaultDialogs;
    UnitJobDialogs* ActiveDialogs = nullptr;
    TFormUpdate* Update;
    TFormBackupProgress* BackupProgress;
    TFormRestoreProgress* RestoreProgress;
    FirmwareVerifyClass* Verify;
    QString VerifyMac;
    QString VerifyVersion;
    bool VerifyAfterUpload = false;

    // What the running backup is for: a plain backup, the one before a firmware upload, or the
    // read of the unit before a restore preview.
    // None: the backup running was not started here (a job on several units): no window reacts.
    enum class BackupPurpose { None, Save, BeforeFirmware, BeforeRestore };
    BackupPurpose Purpose = BackupPurpose::None;
    std::unique_ptr<FirmwareFileInfo> PendingFirmware;
    QString PendingRestoreFile;
};
