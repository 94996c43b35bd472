/*
 * Asks the two questions with real dialogs: a modal question box with a tick box for the firmware
 * upload, and a modal TFormRestorePreview for the restore.
 */
#include "gui/update/UnitJobDialogs.h"

#include "gui/update/TFormRestorePreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

bool UnitJobDialogs::ConfirmFirmware(QWidget* parent, const QString& text, bool& backupFirst) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Cancel is the default, so pressing Enter does not start the upload.
    box.setDefaultButton(QMessageBox::Cancel);
    auto* backup = new QCheckBox(QStringLiteral("Back up settings first"), &box);
    backup->setChecked(backupFirst);
    box.setCheckBox(backup);
    const bool ok = box.exec() == QMessageBox::Ok;
    // Written back whichever button closed the box, so a cancelled box still reports the tick
    // state.
    backupFirst = backup->isChecked();
    return ok;
}

std::optional<int> UnitJobDialogs::PreviewRestore(QWidget* parent, const QList<RestoreChange>& changes,
                                                  const QStringList& refused) {
    TFormRestorePreview preview(changes, refused, parent);
    if (preview.exec() != QDialog::Accepted)
        return std::nullopt;
    // The ticked sections are returned only when the user accepted with OK.
    return preview.Sections();
}
