/*
 * Builds the four bulk items of the unit list's menu and runs them. Each handler takes the
 * selected MACs from the SelectedMacs hook and stops with a message when there are none. It then
 * gathers what the job still needs (a dialog, a confirmation or a firmware file) and fills a
 * BulkJob with the password from the Password hook. Run then calls the BeforeRun hook, asks the
 * runner to start, and shows either the runner's reason or the results window.
 */
#include "gui/app/BulkActions.h"

#include "core/app/AppVersion.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/unit/KeyIds.h"
#include "gui/app/BulkSetKeysDialog.h"
#include "gui/app/TFormBulkResults.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

// The window is the QObject parent, so these actions go with the window; the runner is parented to
// this object and goes with it.
BulkActions::BulkActions(UnitConfigHandlerClass& handler, QWidget* window, Hooks hooks)
    : QObject(window), Window(window), Callbacks(std::move(hooks)),
      JobRunner(new BulkJobRunner(handler, this)) {}

void BulkActions::AddTo(QMenu* menu) {
    menu->addSeparator();
    // The object name lets each action be found with findChild.
    const auto add = [&](const QString& caption, const char* name, void (BulkActions::*slot)()) {
        QAction* action = menu->addAction(caption, this, slot);
        action->setObjectName(QLatin1String(name));
    };
    add(QStringLiteral("Back up selected"), "BulkBackupAction", &BulkActions::BackUpSelected);
    add(QStringLiteral("Set keys on selected\u2026"), "BulkSetKeysAction", &BulkActions::SetKeysOnSelected);
    add(QStringLiteral("Reboot selected"), "BulkRebootAction", &BulkActions::RebootSelected);
    add(QStringLiteral("Update firmware on selected\u2026"), "BulkFirmwareAction",
        &BulkActions::UpdateFirmwareOnSelected);
}

void BulkActions::Say(const QString& text) {
    // The box is opened window-modal and returns at once, so Say never blocks its caller;
    // WA_DeleteOnClose frees the heap box when it closes.
    auto* box = new QMessageBox(QMessageBox::Information, PROGRAM_NAME, text, QMessageBox::Ok, Window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// On an empty selection the message is already shown; callers only need to return.
QStringList BulkActions::SelectionOrSay() {
    const QStringList macs = Callbacks.SelectedMacs();
    if (macs.isEmpty())
        Say(QStringLiteral("Select the units first (Ctrl+click, Shift+click, or Ctrl+A for all)."));
    return macs;
}

bool BulkActions::Run(const BulkJob& job, const QStringList& macs) {
    // The hook may be empty, so it is tested first. It runs before Start, so it also runs when the
    // job then fails to start.
    if (Callbacks.BeforeRun)
        Callbacks.BeforeRun();
    QString reason;
    if (!JobRunner->Start(job, macs, &reason)) {
        Say(reason);
        return false;
    }
    // Results is a QPointer that becomes null when the window is deleted. A new window is made
    // only then; otherwise the existing one is reused for every run.
    if (Results == nullptr)
        Results = new TFormBulkResults(*JobRunner, Window);
    Results->ShowRun();
    return true;
}

void BulkActions::BackUpSelected() {
    const QStringList macs = SelectionOrSay();
    if (macs.isEmpty())
        return;
    BulkJob job;
    job.Action = BulkJob::Kind::Backup;
    job.Password = Callbacks.Password();
    Run(job, macs);
}

void BulkActions::SetKeysOnSelected() {
    const QStringList macs = SelectionOrSay();
    if (macs.isEmpty())
        return;
    // The dialog checks the job in its own accept, so an accepted dialog hands over a change that
    // already passed BulkJobRunner::CheckJob.
    BulkSetKeysDialog dialog(static_cast<int>(macs.size()), Callbacks.Password(), Window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    BulkJob job;
    job.Action = BulkJob::Kind::SetKeys;
    job.Password = Callbacks.Password();
    job.Changes = {dialog.Change()};
    Run(job, macs);
}

void BulkActions::RebootSelected() {
    const QStringList macs = SelectionOrSay();
    if (macs.isEmpty())
        return;
    // The question names the count and every MAC, for example "Reboot the 2 selected units?"
    // followed by the two MACs joined by ", ".
    if (QMessageBox::question(Window, PROGRAM_NAME,
                              QStringLiteral("Reboot the %1 selected units?\n%2")
                                  .arg(macs.size())
                                  .arg(macs.join(QStringLiteral(", ")))) != QMessageBox::Yes)
        return;
    BulkJob job;
    job.Action = BulkJob::Kind::Command;
    job.Codes = {KeyIds::COMMAND_REBOOT};
    job.CommandName = QStringLiteral("Reboot");
    job.Password = Callbacks.Password();
    Run(job, macs);
}

void BulkActions::UpdateFirmwareOnSelected() {
    const QStringList macs = SelectionOrSay();
    if (macs.isEmpty())
        return;
    const QString path =
        QFileDialog::getOpenFileName(Window, QStringLiteral("Firmware for the selected units"), QString(),
                                     QStringLiteral("Firmware files (*.*)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString reason;
    // ReadFile either fills bytes or gives the reason it could not.
    if (!FirmwareFileClass::ReadFile(path, bytes, reason)) {
        Say(reason);
        return;
    }
    BulkJob job;
    job.Action = BulkJob::Kind::Firmware;
    job.FirmwareBytes = bytes;
    job.Password = Callbacks.Password();
    // An empty DebugMode hook counts as no debug mode.
    job.SkipProductCheck = Callbacks.DebugMode && Callbacks.DebugMode();
    // Each unit's settings are saved before its firmware goes, as for one unit.
    job.BackupFirst = true;
    // The job is checked before the user is asked, so a job that fails the check never reaches the
    // confirmation.
    if (!BulkJobRunner::CheckJob(job, &reason)) {
        Say(reason);
        return;
    }
    // The file's product and version only fill the question text.
    const FirmwareFileInfo info = FirmwareFileClass::Inspect(bytes);
    if (QMessageBox::question(Window, PROGRAM_NAME,
                              QStringLiteral("Back up and then update %1 selected units with %2 v%3?\n"
                                             "Units of another product are skipped.")
                                  .arg(macs.size())
                                  .arg(info.Product, info.Version)) != QMessageBox::Yes)
        return;
    Run(job, macs);
}
