/*
 * Runs one checked job on a list of units strictly one after another, making each unit the
 * handler's current unit in turn. Start fills the result rows and queues the first unit;
 * StartNextUnit picks the row, RunUnit starts the job's first step, and the handler's and jobs'
 * signals move the step on until EndUnit records the result and queues the next unit. The Step
 * phase, Index and RunNumber are the shared state every signal handler checks first, so late or
 * foreign signals are ignored. Finish hands the handler back the unit and password it had before
 * the run.
 */
#include "core/jobs/BulkJobRunner.h"

#include "core/app/DebugLog.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitBackupClass.h"
#include "core/protocol/FirmwareFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/CsvExport.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"
#include "core/unit/UnitInfoClass.h"

#include <QDateTime>
#include <QSaveFile>

namespace {

using State = BulkUnitResult::State;

// Empty when the unit reports no product info key; the firmware check and the result rows both use
// this text.
QString ProductInfoOf(const UnitInfoClass& unit) {
    const KeyObjectClass* key = unit.FindKey(KeyIds::KEY_PRODUCT_INFO);
    return key != nullptr ? key->DataText() : QString();
}

// Both bounds are inclusive, so the last input key counts as an input key too.
bool IsInputKey(quint16 id) {
    return id >= KeyIds::KEY_INPUT_ADDRESS && id <= KeyIds::KEY_INPUT_LAST;
}

} // namespace

// The return after the switch is reached only by a value outside the enum.
QString BulkJob::Title() const {
    switch (Action) {
    case Kind::Backup:
        return QStringLiteral("Back up");
    case Kind::SetKeys:
        return QStringLiteral("Set keys");
    case Kind::Command:
        return CommandName;
    case Kind::Firmware:
        return QStringLiteral("Update firmware");
    }
    return QString();
}

QString BulkUnitResult::StateText(State state) {
    switch (state) {
    case State::Waiting:
        return QStringLiteral("Waiting");
    case State::Running:
        return QStringLiteral("Running");
    case State::Done:
        return QStringLiteral("Done");
    case State::Failed:
        return QStringLiteral("Failed");
    case State::Skipped:
        return QStringLiteral("Skipped");
    case State::Cancelled:
        return QStringLiteral("Cancelled");
    }
    return QString();
}

// Both timers are single-shot: each wait is started again by hand for every request or reply.
BulkJobRunner::BulkJobRunner(UnitConfigHandlerClass& handler, QObject* parent)
    : QObject(parent), Handler(handler) {
    AnswerTimer.setSingleShot(true);
    SettleTimer.setSingleShot(true);
    SettleTimer.setInterval(SETTLE_MS);
    connect(&AnswerTimer, &QTimer::timeout, this, &BulkJobRunner::OnAnswerTimeout);
    // A settle time-out that fires after the step has moved on does nothing.
    connect(&SettleTimer, &QTimer::timeout, this, [this] {
        if (Step == Phase::ReadingMenus)
            ReadNextMenu();
    });
    connect(&handler, &UnitConfigHandlerClass::unitListChanged, this, &BulkJobRunner::OnReply);
    connect(&handler, &UnitConfigHandlerClass::writeAcknowledged, this, &BulkJobRunner::OnWriteAcknowledged);
    connect(&handler, &UnitConfigHandlerClass::keyChangesFinished, this,
            &BulkJobRunner::OnKeyChangesFinished);
    connect(&handler, &UnitConfigHandlerClass::unitsCleared, this, &BulkJobRunner::OnUnitsCleared);
    // The backup and firmware objects are shared with other users, so each handler below acts only
    // while the runner is in the matching phase.
    UnitJobsClass& jobs = UnitJobsClass::Of(handler);
    connect(&jobs.Backup(), &UnitBackupClass::progressLine, this, [this](const QString& line) {
        if (Step == Phase::BackingUp)
            SetProgress(line);
    });
    connect(&jobs.Backup(), &UnitBackupClass::finished, this, &BulkJobRunner::OnBackupFinished);
    connect(&jobs.Firmware(), &FirmwareUploadClass::progress, this,
            [this](int, qint64 sent, qint64 size, int percent) {
                if (Step == Phase::Uploading)
                    SetProgress(QStringLiteral("%1 bytes / %2 bytes  %3%").arg(sent).arg(size).arg(percent));
            });
    connect(&jobs.Firmware(), &FirmwareUploadClass::finished, this, &BulkJobRunner::OnUploadFinished);
}

// Blocking signals first keeps Cancel from emitting unitChanged and finished from an object that
// is being destroyed.
BulkJobRunner::~BulkJobRunner() {
    // A runner that goes away mid-run must not leave a job sending on the unit's behalf.
    if (Active) {
        blockSignals(true);
        Cancel();
    }
}

// Static and side-effect free, so a caller can check a job before offering to run it; reason is
// written only when the job is refused and the pointer is not null.
bool BulkJobRunner::CheckJob(const BulkJob& job, QString* reason) {
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    switch (job.Action) {
    case BulkJob::Kind::Backup:
        return true;
    case BulkJob::Kind::SetKeys: {
        if (job.Changes.isEmpty())
            return refuse(QStringLiteral("No key to set."));
        for (const KeyChange& change : job.Changes) {
            // An input key is refused whether it is named by its id range or only by an input
            // address.
            if (IsInputKey(change.KeyId) || !change.InputAddress.isEmpty())
                return refuse(
                    QStringLiteral("Input keys are set one unit at a time, on the input's own page."));
            if (KeyMenuOfKey(change.KeyId) == MENU_NONE)
                return refuse(QStringLiteral("Key %1 is in no settings menu.").arg(change.KeyId));
        }
        // The same check "Send New Settings" makes: every value converts, or nothing goes.
        QList<KeyChangePacketPlan> plans;
        // Plans the packets without sending them, so a value that does not convert refuses the
        // whole job before any unit is touched.
        const KeyChangeResult planned = KeyChangeEncoder::PlanPackets(job.Password, job.Changes, plans);
        if (!planned.Ok()) {
            const KeyChangeRefusal& refusal = *planned.Refusal;
            // A refusal with key id 0 is not tied to one key and shows its reason alone; otherwise
            // the message carries the id, the key's label, the value text and the reason.
            return refuse(refusal.KeyId == 0 ? refusal.Reason
                                             : QStringLiteral("Key %1 (%2) value \"%3\": %4")
                                                   .arg(refusal.KeyId)
                                                   .arg(KeyLabels::LabelOfKey(refusal.KeyId),
                                                        refusal.ValueText, refusal.Reason));
        }
        return true;
    }
    case BulkJob::Kind::Command:
        return job.Codes.isEmpty() ? refuse(QStringLiteral("No command to send.")) : true;
    case BulkJob::Kind::Firmware: {
        // Only the file itself is checked here; whether each unit's product takes it is checked on
        // that unit's turn in RunUnit.
        const FirmwareFileInfo info = job.RadioFirmware ? FirmwareFileClass::CheckRadioFile(job.FirmwareBytes)
                                                        : FirmwareFileClass::Inspect(job.FirmwareBytes);
        if (!info.Accepted)
            return refuse(info.Reason);
        if (info.Product.isEmpty() && !job.SkipProductCheck)
            return refuse(QStringLiteral("The file names no product: no unit takes it."));
        return true;
    }
    }
    // Reached only by a Kind value outside the enum.
    return refuse(QStringLiteral("Unknown job."));
}

bool BulkJobRunner::Start(const BulkJob& job, const QStringList& macs, QString* reason) {
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (Active)
        return refuse(QStringLiteral("A job on several units is still running."));
    if (macs.isEmpty())
        return refuse(QStringLiteral("No unit selected."));
    // The runner drives the shared backup, upload and key-change machinery, so it will not start
    // while any of them is already in use.
    if (UnitJobsClass::Of(Handler).Busy() || Handler.KeyChangesRunning())
        return refuse(QStringLiteral("Another backup, restore, upload or settings change is running; "
                                     "start after it."));
    if (!CheckJob(job, reason))
        return false;

    Work = job;
    Rows.clear();
    // A MAC not in the unit list still gets a row with empty IP and product; it fails when its
    // turn comes.
    for (const QString& mac : macs) {
        BulkUnitResult row;
        row.Mac = mac;
        if (const UnitInfoClass* unit = Handler.FindUnit(mac)) {
            row.Ip = unit->RemoteIP;
            row.Product = ProductInfoOf(*unit);
        }
        Rows.append(row);
    }
    const UnitInfoClass* current = Handler.CurrentUnit();
    // Saved so Finish can hand the handler back the unit and password it had before the run.
    PreviousMac = current != nullptr ? current->Mac : QString();
    PreviousPassword = Handler.UnitPassword();
    WriteLog(QStringLiteral("Bulk job: ") + Work.Title() + QStringLiteral(" on ") +
             QString::number(Rows.size()) + QStringLiteral(" units"));
    Active = true;
    // A new run number makes next-unit calls queued by an earlier run do nothing.
    ++RunNumber;
    // StartNextUnit increments first, so -1 makes the first unit index 0.
    Index = -1;
    // The first unit starts from the event loop, so the caller can show the rows first.
    QueueNextUnit();
    return true;
}

void BulkJobRunner::Cancel() {
    if (!Active)
        return;
    UnitJobsClass& jobs = UnitJobsClass::Of(Handler);
    // Step is cleared before the job in progress is stopped, so the finished signal that the stop
    // may emit is dropped by the phase checks.
    const Phase step = Step;
    Step = Phase::Idle; // the jobs' finished signals that follow are ours to ignore
    if (step == Phase::BackingUp)
        jobs.Backup().Cancel(QStringLiteral("cancelled"));
    else if (step == Phase::Uploading)
        jobs.Firmware().Abort();
    else if (step == Phase::Writing)
        Handler.CancelKeyChanges();
    // Rows that already ended keep their result; the others show the last progress text, if any,
    // as the step they were cut off in.
    for (BulkUnitResult& row : Rows) {
        if (row.Ended())
            continue;
        row.Status = State::Cancelled;
        row.Outcome = row.Progress.isEmpty() ? QStringLiteral("Cancelled before it started")
                                             : QStringLiteral("Cancelled during: ") + row.Progress;
    }
    for (int i = 0; i < Rows.size(); ++i)
        Q_EMIT unitChanged(i);
    Finish();
}

int BulkJobRunner::CountOf(State state) const {
    int count = 0;
    for (const BulkUnitResult& row : Rows)
        count += row.Status == state ? 1 : 0;
    return count;
}

// ---- one unit after the other ----------------------------------------------------------------

void BulkJobRunner::StartNextUnit() {
    // Stopping both timers here keeps a wait left from the previous unit from timing out on this
    // one.
    if (!Active)
        return;
    Step = Phase::Idle;
    AnswerTimer.stop();
    SettleTimer.stop();
    // Past the last row the run ends; with three rows, the fourth call finds Index 3 and calls
    // Finish.
    if (++Index >= Rows.size()) {
        Finish();
        return;
    }
    BulkUnitResult& row = Rows[Index];
    UnitInfoClass* unit = Handler.FindUnit(row.Mac);
    if (unit == nullptr) {
        // EndUnit queues the next unit, so one missing unit does not stop the run.
        EndUnit(State::Failed, QStringLiteral("Not in the unit list: it did not answer the scan"));
        return;
    }
    row.Status = State::Running;
    row.Ip = unit->RemoteIP;
    row.Product = ProductInfoOf(*unit);
    WriteLog(QStringLiteral("Bulk job: ") + Work.Title() + QStringLiteral(". Mac: ") + row.Mac);
    // The job's password goes with the unit, since the handler's replies and pacing all follow its
    // current unit.
    Handler.SetCurrentUnit(unit, Work.Password);
    RunUnit(*unit);
}

void BulkJobRunner::RunUnit(UnitInfoClass& unit) {
    switch (Work.Action) {
    case BulkJob::Kind::Backup:
        StartBackup(false);
        return;
    case BulkJob::Kind::SetKeys:
        Menus.clear();
        // Each menu group is read once, in the order its first key appears, however many keys
        // share it.
        for (const KeyChange& change : std::as_const(Work.Changes)) {
            const quint16 group = KeyMenuRangeOf(KeyMenuOfKey(change.KeyId)).GroupId;
            if (!Menus.contains(group))
                Menus.append(group);
        }
        Step = Phase::ReadingMenus;
        // No menu request is outstanding yet, so the first ReadNextMenu can ask straight away.
        MenuAnswered = true; // nothing asked yet
        ReadNextMenu();
        return;
    case BulkJob::Kind::Command:
        Step = Phase::Commanding;
        // One acknowledgement is awaited per code; the answer timer is started once here and
        // restarted by each acknowledgement.
        AcksAwaited = static_cast<int>(Work.Codes.size());
        SetProgress(QStringLiteral("Sending ") + Work.CommandName);
        AnswerTimer.start(AnswerTimeoutMs);
        for (const quint16 code : std::as_const(Work.Codes)) {
            if (!Handler.PostCommand(code)) {
                EndUnit(State::Failed, QStringLiteral("The command could not be sent to this unit"));
                return;
            }
        }
        return;
    case BulkJob::Kind::Firmware: {
        const QString product = ProductInfoOf(unit);
        // Radio files are not matched to the unit's product; unit files are checked against this
        // unit's product unless the check is lifted.
        Firmware = Work.RadioFirmware
                       ? FirmwareFileClass::CheckRadioFile(Work.FirmwareBytes)
                       : FirmwareFileClass::CheckUnitFile(Work.FirmwareBytes, product, Work.SkipProductCheck);
        if (!Firmware.Accepted) {
            // The reason names the file's product and the unit's.
            EndUnit(State::Skipped, Firmware.Reason);
            return;
        }
        // With BackupFirst the upload waits for OnBackupFinished, which sends it only after a
        // complete backup.
        if (Work.BackupFirst)
            StartBackup(true);
        else
            StartUpload();
        return;
    }
    }
}

void BulkJobRunner::EndUnit(State state, const QString& outcome) {
    AnswerTimer.stop();
    SettleTimer.stop();
    // Back to Idle first, so any later signal of the step that just ended is ignored.
    Step = Phase::Idle;
    BulkUnitResult& row = Rows[Index];
    row.Status = state;
    row.Outcome = outcome;
    row.Progress.clear();
    WriteLog(QStringLiteral("Bulk job: ") + row.Mac + QStringLiteral(" ") + BulkUnitResult::StateText(state) +
             QStringLiteral(": ") + outcome);
    Q_EMIT unitChanged(Index);
    // The next unit starts from the event loop: the job that just ended may still be inside the
    // signal that ended it.
    QueueNextUnit();
}

void BulkJobRunner::QueueNextUnit() {
    // The run number and index are captured so the queued call runs only if this run is still
    // active and no other unit has started since.
    const quint64 run = RunNumber;
    const int current = Index;
    QTimer::singleShot(0, this, [this, run, current] {
        if (Active && run == RunNumber && current == Index)
            StartNextUnit();
    });
}

void BulkJobRunner::SetProgress(const QString& text) {
    // Progress signals that arrive before the first unit or after the last are dropped.
    if (Index < 0 || Index >= Rows.size())
        return;
    Rows[Index].Progress = text;
    Q_EMIT unitChanged(Index);
}

void BulkJobRunner::Finish() {
    AnswerTimer.stop();
    SettleTimer.stop();
    Step = Phase::Idle;
    Active = false;
    // If the earlier current unit is no longer in the list, or there was none, the handler is left
    // with no current unit.
    UnitInfoClass* previous = PreviousMac.isEmpty() ? nullptr : Handler.FindUnit(PreviousMac);
    if (previous != nullptr)
        Handler.SetCurrentUnit(previous, PreviousPassword);
    else
        Handler.ClearCurrentUnit();
    // Cancelled rows are not part of this count.
    WriteLog(QStringLiteral("Bulk job finished: %1 done, %2 failed, %3 skipped")
                 .arg(CountOf(State::Done))
                 .arg(CountOf(State::Failed))
                 .arg(CountOf(State::Skipped)));
    Q_EMIT finished();
}

// ---- the steps -------------------------------------------------------------------------------

void BulkJobRunner::StartBackup(bool beforeFirmware) {
    // Set before the backup starts, so its progress lines and finished signal are taken as this
    // unit's.
    Step = Phase::BackingUp;
    BackupPath.clear();
    // With no output folder the path stays empty; otherwise a free file name is made from the
    // folder, the unit's MAC and the current time.
    const QString path =
        Work.OutFolder.isEmpty()
            ? QString()
            : SettingsFileClass::FreeFileName(Work.OutFolder, Rows[Index].Mac, QDateTime::currentDateTime());
    QString reason;
    if (!UnitJobsClass::Of(Handler).Backup().StartBackup(true, path, &reason)) {
        // A backup run before an upload says so in its failure text.
        EndUnit(State::Failed,
                (beforeFirmware ? QStringLiteral("Backup before the upload: ") : QString()) + reason);
        return;
    }
}

void BulkJobRunner::OnBackupFinished(bool complete, const QString& message, const QString& path) {
    if (Step != Phase::BackingUp)
        return;
    // The file is recorded even when a firmware upload follows the backup.
    Rows[Index].File = path;
    if (Work.Action == BulkJob::Kind::Backup) {
        EndUnit(complete ? State::Done : State::Failed, message);
        return;
    }
    // A firmware upload goes only after a complete backup: the unit's settings are safe first.
    if (!complete) {
        EndUnit(State::Failed, message + QStringLiteral(". The firmware was not sent."));
        return;
    }
    StartUpload();
}

void BulkJobRunner::StartUpload() {
    Step = Phase::Uploading;
    SetProgress(QStringLiteral("Sending firmware info..."));
    QString reason;
    // A refusal from the upload object ends the unit at once; otherwise its progress and finished
    // signals carry the step on.
    if (!UnitJobsClass::Of(Handler).Firmware().InitFlashHandler(Firmware, &reason))
        EndUnit(State::Failed, reason);
}

void BulkJobRunner::OnUploadFinished(FirmwareUploadClass::State state, const QString& text) {
    if (Step != Phase::Uploading)
        return;
    // A successful upload's outcome is the upload text followed by the file's product and version
    // in parentheses.
    if (state == FirmwareUploadClass::State::Updated)
        EndUnit(State::Done, text + QStringLiteral(" (") + Firmware.Product + QStringLiteral(" v") +
                                 Firmware.Version + QLatin1Char(')'));
    else
        EndUnit(State::Failed, text);
}

// Called first from RunUnit and then from the settle timer after each menu's replies go quiet;
// once every group has been read the changes are sent.
void BulkJobRunner::ReadNextMenu() {
    if (Menus.isEmpty()) {
        SendChanges();
        return;
    }
    const quint16 group = Menus.takeFirst();
    // Several menus may share one group id; each match sets the progress text, so the last match
    // is the one shown.
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        const KeyMenuRange& range = KeyMenuRangeOf(static_cast<KeyMenu>(menu));
        if (range.GroupId == group)
            SetProgress(QStringLiteral("Reading ") + QLatin1String(range.Name));
    }
    MenuAnswered = false;
    // Started before the request, so a unit that never answers fails after AnswerTimeoutMs.
    AnswerTimer.start(AnswerTimeoutMs);
    if (!Handler.RequestKeyGroup(group))
        EndUnit(State::Failed, QStringLiteral("The menu could not be requested from this unit"));
}

void BulkJobRunner::SendChanges() {
    UnitInfoClass* unit = Handler.FindUnit(Rows[Index].Mac);
    if (unit == nullptr) {
        EndUnit(State::Failed, QStringLiteral("The unit left the list"));
        return;
    }
    // A unit that does not report a key has no such setting (another product or firmware):
    // writing it blind could land on something else.
    QStringList missing;
    // Each key is looked up in the unit's keys as the menu reads left them, and every missing key
    // is listed in the outcome.
    for (const KeyChange& change : std::as_const(Work.Changes))
        if (unit->FindKey(change.KeyId) == nullptr)
            missing.append(QString::number(change.KeyId) + QStringLiteral(" (") +
                           KeyLabels::LabelOfKey(change.KeyId) + QLatin1Char(')'));
    if (!missing.isEmpty()) {
        EndUnit(State::Skipped,
                QStringLiteral("The unit does not report key ") + missing.join(QStringLiteral(", ")));
        return;
    }
    Step = Phase::Writing;
    Paced = false;
    SetProgress(QStringLiteral("Sending new settings"));
    // Unpaced changes are ended by a single write acknowledgement; paced ones by
    // OnKeyChangesFinished.
    AcksAwaited = 1;
    AnswerTimer.start(AnswerTimeoutMs);
    const KeyChangeResult result = Handler.SendKeyChanges(unit->Mac, Work.Password, Work.Changes);
    if (!result.Ok()) {
        EndUnit(State::Failed, result.Refusal->Reason);
        return;
    }
    // When the handler paces the packets, write acknowledgements are left to it and the answer
    // timer no longer applies.
    Paced = result.Paced;
    if (Paced)
        AnswerTimer.stop(); // the handler paces the packets and says when it is done
}

// ---- answers -----------------------------------------------------------------------------------

bool BulkJobRunner::IsTarget(const UnitInfoClass* unit) const {
    // Replies from any unit other than the one whose turn it is are ignored.
    return Active && unit != nullptr && Index >= 0 && Index < Rows.size() && unit->Mac == Rows[Index].Mac;
}

void BulkJobRunner::OnReply(UnitInfoClass* unit) {
    if (Step != Phase::ReadingMenus || !IsTarget(unit))
        return;
    // Each reply restarts the settle wait, so a menu arriving in several packets is read only once
    // the unit has been quiet SETTLE_MS.
    MenuAnswered = true;
    AnswerTimer.stop();
    SettleTimer.start();
}

void BulkJobRunner::OnWriteAcknowledged(UnitInfoClass* unit) {
    if (!IsTarget(unit) || (Step != Phase::Writing && Step != Phase::Commanding) ||
        (Step == Phase::Writing && Paced))
        return;
    // With three codes the acknowledgements count 3 to 2 and 2 to 1, each restarting the timer,
    // and the third ends the unit as done.
    if (--AcksAwaited > 0) {
        AnswerTimer.start(AnswerTimeoutMs);
        return;
    }
    if (Step == Phase::Commanding)
        EndUnit(State::Done, Work.CommandName + QStringLiteral(": acknowledged"));
    else
        EndUnit(State::Done, QStringLiteral("Settings sent and acknowledged"));
}

// Only a paced write of the unit in turn is ended here; the outcome is done only when every packet
// was acknowledged.
void BulkJobRunner::OnKeyChangesFinished(const QString& mac, int acknowledged, int total) {
    if (Step != Phase::Writing || !Paced || Index < 0 || mac != Rows[Index].Mac)
        return;
    if (acknowledged == total)
        EndUnit(State::Done, QStringLiteral("Settings sent and acknowledged"));
    else
        EndUnit(State::Failed, QStringLiteral("The unit stopped acknowledging: %1 of %2 packets acknowledged")
                                   .arg(acknowledged)
                                   .arg(total));
}

void BulkJobRunner::OnAnswerTimeout() {
    if (!Active)
        return;
    // Shown in seconds, so 3000 ms reads "3" and 2500 ms reads "2.5".
    const QString seconds = QString::number(AnswerTimeoutMs / 1000.0);
    switch (Step) {
    case Phase::ReadingMenus:
        EndUnit(State::Failed, QStringLiteral("No answer to the menu read within %1 s").arg(seconds));
        return;
    case Phase::Writing:
    case Phase::Commanding:
        EndUnit(State::Failed, QStringLiteral("No acknowledgement within %1 s").arg(seconds));
        return;
    // Backup and upload steps are not timed here; only their own finished signals end them.
    default:
        return;
    }
}

void BulkJobRunner::OnUnitsCleared() {
    if (!Active)
        return;
    // A new scan or a remote connect took the unit records away: nothing can go on.
    PreviousMac.clear();
    // This text becomes the running row's outcome through Cancel's "Cancelled during: " message.
    for (BulkUnitResult& row : Rows)
        if (row.Status == State::Running)
            row.Progress = QStringLiteral("the unit list was emptied (a new scan or a remote connect)");
    Cancel();
}

// ---- the results file --------------------------------------------------------------------------

QString BulkJobRunner::CsvText(const QList<BulkUnitResult>& results) {
    // Each row's Outcome column holds the outcome once the row has ended, and its latest progress
    // text before that.
    QString text =
        CsvCaptionLine({QStringLiteral("Mac"), QStringLiteral("IP"), QStringLiteral("Product"),
                        QStringLiteral("Result"), QStringLiteral("Outcome"), QStringLiteral("File")}) +
        QLatin1Char('\n');
    for (const BulkUnitResult& row : results)
        text += CsvRowLine({row.Mac, row.Ip, row.Product, BulkUnitResult::StateText(row.Status),
                            row.Ended() ? row.Outcome : row.Progress, row.File}) +
                QLatin1Char('\n');
    return text;
}

bool BulkJobRunner::SaveCsv(const QString& path, const QList<BulkUnitResult>& results, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = CsvText(results).toUtf8();
    // QSaveFile replaces the target only on a successful commit, so a failed open, a short write
    // or a failed flush leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        if (error != nullptr)
            *error = QStringLiteral("Unable to write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
