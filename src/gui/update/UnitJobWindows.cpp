/*
 * Connects the unit window's menu actions and key buttons to the core's firmware, backup and
 * restore jobs. It asks the user through a replaceable dialog object and shows three non-modal
 * progress windows parented to the unit window. A firmware upload may run a backup first, and a
 * restore always reads the unit with one. Purpose records why a backup was started, so
 * OnBackupFinished continues the right flow, with PendingFirmware or PendingRestoreFile carrying
 * what the next step needs. After a unit firmware upload ends as Updated, the verifier sends
 * discovery and checks the version the restarted unit reports.
 */
#include "gui/update/UnitJobWindows.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/backup/RestorePlanClass.h"
#include "core/backup/RestorePreviewClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitBackupClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/FirmwareVerifyClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/VisualsClass.h"
#include "gui/update/TFormBackupProgress.h"
#include "gui/update/TFormRestoreProgress.h"
#include "gui/update/TFormUpdate.h"
#include "gui/update/UnitJobDialogs.h"

#include <QAction>
#include <QFileInfo>

namespace {

// Asked before a restore when the file's stored MAC does not match the current unit; declining
// ends the restore before any backup starts.
const QString OTHER_UNIT_QUESTION =
    QStringLiteral("Obs! Inställningsfilen gäller för en annan sändare. Vill du fortsätta ändå?");
// Shown without the loader's own reason, both when the chosen file fails to load and when it fails
// to load again after the unit has been read.
const QString READ_ERROR = QStringLiteral("Error reading config file");

// Only the debug mode entered with the hidden code lifts the countdown above its start-up value;
// the ten seconds of start-up logging are no licence to skip the product check.
bool HiddenDebugMode() {
    // A countdown equal to or below the start value counts as normal mode.
    return DebugLog::instance().countdown() > DebugLog::START_COUNTDOWN;
}

} // namespace

// Jobs comes from the handler, so these windows drive the same job objects the handler feeds with
// replies; the three progress windows take the unit window as their Qt parent.
UnitJobWindows::UnitJobWindows(TFormUnitInfo& window, UnitConfigHandlerClass& handler)
    : QObject(&window), Window(window), Handler(handler), Jobs(UnitJobsClass::Of(handler)),
      DefaultDialogs(std::make_unique<UnitJobDialogs>()), Update(new TFormUpdate(Jobs.Firmware(), &window)),
      BackupProgress(new TFormBackupProgress(Jobs.Backup(), &window)),
      RestoreProgress(new TFormRestoreProgress(Jobs.Restore(), &window)),
      Verify(new FirmwareVerifyClass(
          handler,
          [this] {
              // The unit is found each time by the MAC saved in StartUpload; if it is gone,
              // discovery is sent with the TCP flag false.
              const UnitInfoClass* unit = Handler.FindUnit(VerifyMac);
              // With no MainClass instance, no discovery is sent at all.
              if (MainClass::Instance() != nullptr)
                  MainClass::Instance()->SendDiscovery(Handler.UnitPassword(),
                                                       unit != nullptr &&
                                                           unit->SocketType == UnitInfoClass::SOCKET_TCP);
          },
          this)) {
    // Non-modal, so the unit window stays usable while a job shows its progress.
    for (QDialog* dialog : std::initializer_list<QDialog*>{Update, BackupProgress, RestoreProgress})
        dialog->setModal(false);
    // Actions are found by their text; if the window has no such action, that feature is simply
    // not wired up.
    if (QAction* backup = window.FindAction(QStringLiteral("Backup Settings"))) {
        backup->setEnabled(true);
        backup->setToolTip(QString());
        connect(backup, &QAction::triggered, this, &UnitJobWindows::BackupSettings);
    }
    if (QAction* restore = window.FindAction(QStringLiteral("Restore Settings"))) {
        restore->setEnabled(true);
        restore->setToolTip(QString());
        connect(restore, &QAction::triggered, this, &UnitJobWindows::RestoreSettings);
    }
    // The product-info key starts a unit firmware upload and the stored-radio-firmware key a radio
    // one; any other key id from actionRequested is ignored.
    window.Visuals().SetActionAvailable(KeyIds::KEY_PRODUCT_INFO, true);
    window.Visuals().SetActionAvailable(KeyIds::KEY_STORED_RADIO_FIRMWARE, true);
    connect(&window.Visuals(), &VisualsClass::actionRequested, this, [this](int keyId) {
        if (keyId == KeyIds::KEY_PRODUCT_INFO)
            UpdateFirmware(false);
        else if (keyId == KeyIds::KEY_STORED_RADIO_FIRMWARE)
            UpdateFirmware(true);
    });
    // Every backup's end arrives here, including backups not started by this object; Purpose
    // decides whether anything reacts.
    connect(&Jobs.Backup(), &UnitBackupClass::finished, this, &UnitJobWindows::OnBackupFinished);
    // After the update the unit restarts; it is asked in the background which version it runs.
    connect(&Jobs.Firmware(), &FirmwareUploadClass::finished, this, [this](FirmwareUploadClass::State state) {
        // Any state other than Updated, and any radio upload, skips verification;
        // VerifyAfterUpload is set only for unit firmware.
        if (state != FirmwareUploadClass::State::Updated || !VerifyAfterUpload)
            return;
        Update->SetVerifyText(QStringLiteral("Waiting for the unit to answer again..."));
        // Uses the MAC and version captured in StartUpload, so a change of the current unit while
        // the unit restarts does not change what is checked.
        Verify->Start(VerifyMac, VerifyVersion);
    });
    // The success flag is ignored; only the verifier's text reaches the update window.
    connect(Verify, &FirmwareVerifyClass::finished, this,
            [this](bool, const QString& text) { Update->SetVerifyText(text); });
    // A backup holds its unit: closing the window ends it, with a line saying so.
    connect(&window, &TFormUnitInfo::unitWindowClosed, this,
            [this] { Jobs.Backup().Cancel(QStringLiteral("the unit window was closed")); });
}

UnitJobWindows::~UnitJobWindows() = default;

// Not owned. Passing nullptr returns to the default dialogs, and the caller must keep a set object
// alive while it is in use.
void UnitJobWindows::SetDialogs(UnitJobDialogs* dialogs) {
    ActiveDialogs = dialogs;
}

UnitJobDialogs& UnitJobWindows::Dialogs() const {
    return ActiveDialogs != nullptr ? *ActiveDialogs : *DefaultDialogs;
}

// Returns true after telling the user when any job runs; callers stop before touching Purpose, so
// a running job's continuation is not overwritten.
bool UnitJobWindows::RefuseWhileBusy() {
    if (!Jobs.Busy())
        return false;
    Dialogs().ShowMessage(&Window, QStringLiteral("A firmware upload, backup or restore is still running."));
    return true;
}

// ---- firmware ------------------------------------------------------------------------------------

void UnitJobWindows::UpdateFirmware(bool radio) {
    // With no current unit nothing happens and no message is shown; the busy check only runs when
    // there is a unit.
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr || RefuseWhileBusy())
        return;
    // An empty path means the user cancelled the file dialog.
    const QString path = Dialogs().OpenFileName(&Window, QStringLiteral("QUIB Firmware (*)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString reason;
    if (!FirmwareFileClass::ReadFile(path, bytes, reason)) {
        Dialogs().ShowMessage(&Window, QStringLiteral("Wrong firmware file\n") + reason);
        return;
    }
    // A unit without the product-info key is checked against an empty product text.
    const KeyObjectClass* productKey = unit->FindKey(KeyIds::KEY_PRODUCT_INFO);
    const QString productInfo = productKey != nullptr ? productKey->DataText() : QString();
    // Radio files are checked on their bytes alone; unit files also against the unit's product
    // text, with the debug flag passed along.
    const FirmwareFileInfo file =
        radio ? FirmwareFileClass::CheckRadioFile(bytes)
              : FirmwareFileClass::CheckUnitFile(bytes, productInfo, HiddenDebugMode());
    if (!file.Accepted) {
        WriteLog(QStringLiteral("Wrong firmware file: ") + file.Reason);
        // The heading is added only when the reason does not already begin with it, so it never
        // appears twice.
        Dialogs().ShowMessage(&Window, file.Reason.startsWith(QLatin1String("Wrong firmware file"))
                                           ? file.Reason
                                           : QStringLiteral("Wrong firmware file\n") + file.Reason);
        return;
    }
    QString text = (radio ? QStringLiteral("Q7 Firmware file loaded. Correct file?\nProduct: ")
                          : QStringLiteral("Firmware file loaded. Correct file?\nProduct: ")) +
                   file.Product + QStringLiteral("\nVersion: ") + file.Version + QStringLiteral("\nSize: ") +
                   QString::number(file.Size);
    // The older-version warning applies to unit firmware only; it adds text and does not block the
    // upload.
    const QString unitVersion = FirmwareFileClass::UnitVersionOf(productInfo);
    if (!radio && FirmwareFileClass::IsOlderVersion(file.Version, unitVersion))
        text += QStringLiteral("\n\nWarning: this version is older than the unit's v") + unitVersion +
                QLatin1Char('.');
    // Passed in as true; ConfirmFirmware may clear it to skip the backup.
    bool backupFirst = true;
    if (!Dialogs().ConfirmFirmware(&Window, text, backupFirst))
        return;
    if (!backupFirst) {
        StartUpload(file);
        return;
    }
    // Kept until the backup ends; OnBackupFinished takes it and starts the upload only after a
    // complete backup.
    PendingFirmware = std::make_unique<FirmwareFileInfo>(file);
    Purpose = BackupPurpose::BeforeFirmware;
    BackupProgress->Reset();
    BackupProgress->show();
    // If the backup cannot start, the pending firmware is dropped and the reason shown, so no
    // upload follows.
    if (!Jobs.Backup().StartBackup(true, QString(), &reason)) {
        PendingFirmware.reset();
        Dialogs().ShowMessage(&Window, reason);
    }
}

void UnitJobWindows::StartUpload(const FirmwareFileInfo& file) {
    QString reason;
    // Any verification still running from an earlier upload is stopped before the new target is
    // recorded.
    Verify->Stop();
    // Only unit firmware is verified afterwards; the MAC is taken now because the finished signal
    // comes after the unit has restarted.
    VerifyAfterUpload = file.Kind == FirmwareFileInfo::UNIT_FIRMWARE;
    VerifyVersion = file.Version;
    VerifyMac = Handler.CurrentUnit() != nullptr ? Handler.CurrentUnit()->Mac : QString();
    Update->show();
    // If the flash handler cannot start, the update window is closed again and the reason shown;
    // otherwise the upload's own signals drive the rest.
    if (!Jobs.Firmware().InitFlashHandler(file, &reason)) {
        Update->close();
        Dialogs().ShowMessage(&Window, reason);
    }
}

// ---- backup --------------------------------------------------------------------------------------

void UnitJobWindows::BackupSettings() {
    if (Handler.CurrentUnit() == nullptr || RefuseWhileBusy())
        return;
    // Save makes OnBackupFinished report the written file's name.
    Purpose = BackupPurpose::Save;
    BackupProgress->Reset();
    BackupProgress->show();
    QString reason;
    if (!Jobs.Backup().StartBackup(true, QString(), &reason))
        Dialogs().ShowMessage(&Window, reason);
}

// Each branch other than None resets Purpose, so a later backup not started here is ignored.
void UnitJobWindows::OnBackupFinished(bool complete, const QString& message, const QString& path) {
    switch (Purpose) {
    case BackupPurpose::None:
        return;
    case BackupPurpose::Save:
        Purpose = BackupPurpose::None;
        // An empty path means nothing was written, so only the message is shown; an incomplete
        // backup with a path was still saved with what arrived.
        if (!path.isEmpty())
            Dialogs().ShowMessage(&Window, complete
                                               ? QFileInfo(path).fileName() + QStringLiteral(" saved")
                                               : message + QStringLiteral("\n") + QFileInfo(path).fileName() +
                                                     QStringLiteral(" saved with what arrived"));
        else
            Dialogs().ShowMessage(&Window, message);
        return;
    case BackupPurpose::BeforeFirmware: {
        // Taken out first, so the pending firmware is released on every way out of this branch.
        std::unique_ptr<FirmwareFileInfo> file = std::move(PendingFirmware);
        Purpose = BackupPurpose::None;
        // An incomplete backup blocks the upload, and its progress window stays open with the
        // result.
        if (!complete || file == nullptr) {
            Dialogs().ShowMessage(&Window,
                                  message + QStringLiteral("\nThe firmware upload was not started."));
            return;
        }
        BackupProgress->close();
        StartUpload(*file);
        return;
    }
    case BackupPurpose::BeforeRestore:
        Purpose = BackupPurpose::None;
        BackupProgress->close();
        // Unless the backup was cancelled, the preview follows, even after an incomplete read.
        if (!message.startsWith(QLatin1String("Backup cancelled")))
            ReadUnitThenPreview();
        return;
    }
}

// ---- restore -------------------------------------------------------------------------------------

void UnitJobWindows::RestoreSettings() {
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr || RefuseWhileBusy())
        return;
    const QString path = Dialogs().OpenFileName(&Window, QStringLiteral("Settings file (*.cfg)"));
    if (path.isEmpty())
        return;
    QString reason;
    // Parsed here to check the file and its MAC; it is parsed again from PendingRestoreFile after
    // the unit has been read.
    const SettingsFileClass::Document document = SettingsFileClass::Load(path, reason);
    if (!document) {
        Dialogs().ShowMessage(&Window, READ_ERROR);
        return;
    }
    WriteLog(QStringLiteral("Restore Unit. MAC: ") + SettingsFileClass::Text(document.get(), "UnitMac"));
    // A file with no MAC also counts as another unit's, so the question is asked for it too.
    if (UnitRestoreClass::IsOtherUnitsFile(SettingsFileClass::UnitMacBytes(document.get()), unit->Mac) &&
        !Dialogs().Confirm(&Window, OTHER_UNIT_QUESTION))
        return;
    // The preview compares with what the unit holds now, so the unit is read first.
    PendingRestoreFile = path;
    Purpose = BackupPurpose::BeforeRestore;
    BackupProgress->Reset();
    BackupProgress->show();
    // On failure Purpose is reset, so a later backup's end is not taken for this restore.
    if (!Jobs.Backup().StartBackup(false, QString(), &reason)) {
        Purpose = BackupPurpose::None;
        Dialogs().ShowMessage(&Window, reason);
    }
}

void UnitJobWindows::ReadUnitThenPreview() {
    QString reason;
    // If the file has become unreadable in the meantime, or the unit is gone, the restore stops
    // with the read error.
    const SettingsFileClass::Document document = SettingsFileClass::Load(PendingRestoreFile, reason);
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (!document || unit == nullptr) {
        Dialogs().ShowMessage(&Window, READ_ERROR);
        return;
    }
    const int passwordLength = static_cast<int>(Handler.UnitPassword().size());
    // All sections are planned once only to learn which entries would be refused; that list goes
    // to the preview.
    const RestorePlanClass all =
        RestorePlanClass::FromDocument(document.get(), RestorePlanClass::ALL_SECTIONS, passwordLength);
    const std::optional<int> sections = Dialogs().PreviewRestore(
        &Window, RestorePreviewClass::Compare(document.get(), *unit, RestorePlanClass::ALL_SECTIONS),
        all.Refused);
    // No answer from the preview, or zero sections, ends without writing; otherwise only the
    // chosen sections are planned again and written.
    if (!sections || *sections == 0)
        return;
    // Closed again if the restore cannot start, with the reason shown.
    RestoreProgress->show();
    if (!Jobs.Restore().StartRestore(
            RestorePlanClass::FromDocument(document.get(), *sections, passwordLength), &reason)) {
        RestoreProgress->close();
        Dialogs().ShowMessage(&Window, reason);
    }
}
