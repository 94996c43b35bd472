// backup and restore: a unit's settings to and from a settings file.
#include "cli/CliCommandsBulk.h"
#include "cli/CliCommandsJobs.h"
#include "cli/CliJobWaits.h"
#include "cli/CliSession.h"
#include "core/backup/RestorePlanClass.h"
#include "core/backup/RestorePreviewClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Every copy of the flag is removed, so a repeated "--all" still counts once; the result is true
// when at least one copy was there.
bool TakeFlag(QStringList& args, const char* name) {
    return args.removeAll(QLatin1String(name)) > 0;
}

// "--name VALUE" out of the arguments; false when the flag has no value.
bool TakeValue(QStringList& args, const char* name, QString& value) {
    // Only the first "--name" is taken; a second one stays in the list, where the caller's
    // leftover check refuses it.
    const qsizetype at = args.indexOf(QLatin1String(name));
    // An absent flag is not an error: value keeps whatever it held, empty for the callers here.
    if (at < 0)
        return true;
    // The flag is the last argument, so there is nothing to take as its value.
    if (at + 1 >= args.size())
        return false;
    value = args.at(at + 1);
    // The flag and its value both leave the list so the caller can treat anything still left as
    // unexpected.
    args.remove(at, 2);
    return true;
}

} // namespace

// ---- backup --------------------------------------------------------------------------------------

bool PrepareBackup(CliContext& context) {
    // Works on a copy; context.Args itself is left as given.
    QStringList args = context.Args;
    const bool all = TakeFlag(args, "--all");
    QString out;
    if (!TakeValue(args, "--out", out)) {
        context.UsageError = QStringLiteral("--out needs a file (or with --all a folder)");
        return false;
    }
    // Leading arguments that normalise as MACs become the units, stopping at the first one that
    // does not. With --all none are taken, so a MAC given beside --all stays in args and is
    // refused below.
    while (!all && !args.isEmpty() && !NormalizeMacText(args.first()).isEmpty())
        context.Macs.append(NormalizeMacText(args.takeFirst()));
    context.Mac = context.Macs.value(0);
    context.AllUnits = all;
    // A missing MAC is accepted only with --tcp.
    if (!args.isEmpty() || (!all && context.Mac.isEmpty() && !context.Options->UseTcp)) {
        context.UsageError =
            QStringLiteral("backup needs the unit's MAC (several, or --all), and takes only --out");
        return false;
    }
    // The session makes the work folder the working directory; paths given here mean the one now.
    context.Value = out.isEmpty() ? QString() : QFileInfo(out).absoluteFilePath();
    return true;
}

bool ExecuteBackup(CliContext& context) {
    CliSession& session = *context.Session;
    // For several MACs or --all, Value is a folder, created before any unit is asked. An empty
    // Value skips mkpath.
    if (context.ManyUnits()) {
        if (!context.Value.isEmpty() && !QDir().mkpath(context.Value)) {
            session.Fail(CLI_EXIT_USAGE,
                         QStringLiteral("Unable to create the folder %1.").arg(context.Value));
            return false;
        }
        BulkJob job;
        job.Action = BulkJob::Kind::Backup;
        job.OutFolder = context.Value; // a folder here: one file per unit
        return RunOnManyUnits(context, job);
    }
    // When the unit cannot be opened, this returns false without a message of its own.
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    const QString mac = unit->Mac;
    const CliJobWaits::BackupOutcome outcome = CliJobWaits::RunBackup(session, true, context.Value);
    if (session.Failed())
        return false;
    // An empty path means nothing was saved at all.
    if (outcome.Path.isEmpty()) {
        session.Fail(CLI_EXIT_NO_ANSWER, outcome.Message);
        return false;
    }
    // Output is filled before Fail, so a partial backup still reports its path with a failing exit
    // status.
    if (!outcome.Complete) {
        // The file holds what arrived; the path still goes to stdout for the script.
        CliOutput output({QStringLiteral("File")});
        output.addRow({outcome.Path});
        context.Output = output;
        session.Fail(CLI_EXIT_NO_ANSWER,
                     outcome.Message + QStringLiteral(" (saved in ") + outcome.Path + QStringLiteral(")"));
        return false;
    }
    CliOutput output({QStringLiteral("File")});
    output.addRow({outcome.Path});
    context.Output = output;
    return true;
}

// ---- restore -------------------------------------------------------------------------------------

bool PrepareRestore(CliContext& context) {
    QStringList args = context.Args;
    const bool dryRun = TakeFlag(args, "--dry-run");
    const bool yes = TakeFlag(args, "--yes");
    QString only;
    if (!TakeValue(args, "--only", only)) {
        context.UsageError = QStringLiteral("--only needs a list such as keys,inputs,zones,devices");
        return false;
    }
    // Sections is a bit set; ParseSections answers a negative value for any name it does not know.
    int sections = RestorePlanClass::ALL_SECTIONS;
    if (!only.isEmpty()) {
        sections = RestorePreviewClass::ParseSections(only);
        if (sections < 0) {
            context.UsageError =
                QStringLiteral("--only takes keys, inputs, zones and devices, joined by commas");
            return false;
        }
    }
    // Exactly one argument may be left, and it must not look like an option, so an unknown "--x"
    // or a second file is refused.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        context.UsageError =
            QStringLiteral("restore needs the settings file (options: --only, --dry-run, --yes)");
        return false;
    }
    context.Value = QFileInfo(args.first()).absoluteFilePath();
    // Both flags travel in Action as text for ExecuteRestore to find with contains(): both flags
    // give "dry-run yes", --dry-run alone gives "dry-run ", --yes alone gives "yes".
    context.Action = QStringLiteral("%1%2").arg(dryRun ? QStringLiteral("dry-run ") : QString(),
                                                yes ? QStringLiteral("yes") : QString());
    // Menu carries the section bits through to ExecuteRestore, which casts them back to int.
    context.Menu = static_cast<KeyMenu>(sections);
    // The file is read before anything goes on the wire.
    QString reason;
    // Only success is checked here; the document is loaded again in ExecuteRestore, which has its
    // own error for a file that no longer reads.
    if (!SettingsFileClass::Load(context.Value, reason)) {
        context.UsageError = QStringLiteral("Error reading config file: ") + context.Value;
        return false;
    }
    return true;
}

bool ExecuteRestore(CliContext& context) {
    CliSession& session = *context.Session;
    const bool dryRun = context.Action.contains(QLatin1String("dry-run"));
    const bool yes = context.Action.contains(QLatin1String("yes"));
    const int sections = static_cast<int>(context.Menu);
    QString reason;
    const SettingsFileClass::Document document = SettingsFileClass::Load(context.Value, reason);
    if (!document) {
        session.Fail(CLI_EXIT_USAGE, QStringLiteral("Error reading config file"));
        return false;
    }
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    const QString mac = unit->Mac;
    // A file made for another unit is refused unless --yes is given; a dry run only compares, so
    // it is let through.
    if (UnitRestoreClass::IsOtherUnitsFile(SettingsFileClass::UnitMacBytes(document.get()), mac) && !yes &&
        !dryRun) {
        const QString fileMac = SettingsFileClass::Text(document.get(), "UnitMac");
        session.Fail(
            CLI_EXIT_USAGE,
            QStringLiteral("The settings file is for another unit (%1, this is %2). Nothing was sent; "
                           "--yes writes it anyway.")
                .arg(fileMac.isEmpty() ? QStringLiteral("no MAC in the file") : fileMac, mac));
        return false;
    }

    if (dryRun) {
        // The unit's current settings are read first, with no file path, so that the comparison
        // has values to set against the file.
        const CliJobWaits::BackupOutcome read = CliJobWaits::RunBackup(session, false, QString(), true);
        if (session.Failed())
            return false;
        // An incomplete read only warns; the comparison goes on with whatever arrived.
        if (!read.Complete)
            CliJobWaits::Progress(QStringLiteral("Warning: ") + read.Message);
        // The unit is looked up again by MAC after the read, and a missing one ends the command.
        UnitInfoClass* current = session.Handler().FindUnit(mac);
        if (current == nullptr) {
            session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The unit %1 went away.").arg(mac));
            return false;
        }
        CliOutput output({QStringLiteral("Item"), QStringLiteral("File"), QStringLiteral("Unit")});
        for (const RestoreChange& change : RestorePreviewClass::Compare(document.get(), *current, sections))
            output.addRow({change.Item, change.FileValue, change.UnitValue});
        context.Output = output;
        return true;
    }

    // The plan takes the password length from the options; items it refuses are listed on progress
    // and never sent.
    const RestorePlanClass plan = RestorePlanClass::FromDocument(
        document.get(), sections, static_cast<int>(session.Options().Password.size()));
    for (const QString& refused : plan.Refused)
        CliJobWaits::Progress(QStringLiteral("Not written: ") + refused);
    UnitRestoreClass& restore = UnitJobsClass::Of(session.Handler()).Restore();
    bool ended = false;
    UnitRestoreClass::Outcome outcome = UnitRestoreClass::Outcome::Failed;
    QString text;
    // With watcher as the connections' context, both connections end when it is destroyed, so the
    // lambdas that capture locals by reference cannot run after this function returns.
    QObject watcher;
    QObject::connect(&restore, &UnitRestoreClass::progress, &watcher,
                     [](int, int, const QString& line) { CliJobWaits::Progress(line); });
    QObject::connect(&restore, &UnitRestoreClass::finished, &watcher,
                     [&](UnitRestoreClass::Outcome result, const QString& line) {
                         ended = true;
                         outcome = result;
                         text = line;
                     });
    if (!restore.StartRestore(plan, &reason)) {
        session.Fail(CLI_EXIT_NO_ANSWER, reason);
        return false;
    }
    // If the wait ends before the finished signal, the restore is cancelled; the failure is left
    // to whatever RunUntil recorded in the session.
    if (!CliJobWaits::RunUntil(session, [&ended] { return ended; }) && !ended) {
        restore.Cancel();
        return false;
    }
    if (outcome != UnitRestoreClass::Outcome::Done) {
        QString message = text;
        // A partial outcome adds the plan's refused items to the message.
        if (outcome == UnitRestoreClass::Outcome::Partial)
            message += QStringLiteral(". Not written: ") + plan.Refused.join(QStringLiteral("; "));
        session.Fail(CLI_EXIT_NO_ANSWER, message);
        return false;
    }
    CliOutput output({QStringLiteral("Mac"), QStringLiteral("Items"), QStringLiteral("Packets"),
                      QStringLiteral("Result")});
    // One row with the planned item total, the packets actually sent and the restore's final line.
    output.addRow({mac, QString::number(restore.Total()), QString::number(restore.PacketsSent()), text});
    context.Output = output;
    return true;
}
