// backup, set, command and firmware on several units: the core's bulk runner, one result row per
// unit, exit status 1 when any unit failed.
#include "cli/CliCommandsBulk.h"

#include "cli/CliJobWaits.h"
#include "cli/CliSession.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>

bool CommandTakesManyUnits(const char* name) {
    for (const char* bulk : {"set", "command", "firmware"})
        if (qstrcmp(name, bulk) == 0)
            return true;
    return false;
}

namespace {

// The units to run on: every unit the scan found (sorted by MAC, as the unit list shows them), or
// the MACs given, in their order. A MAC given that did not answer still gets its row (failed).
QStringList UnitsToRun(CliContext& context) {
    CliSession& session = *context.Session;
    if (!context.AllUnits)
        return context.Macs;
    QStringList macs;
    for (const auto& unit : session.Handler().Units())
        if (unit->SocketType != UnitInfoClass::SOCKET_SERIAL)
            macs.append(unit->Mac);
    std::sort(macs.begin(), macs.end());
    return macs;
}

// Progress on stderr: every change of a unit's state, and its progress at most once a second.
class ProgressPrinter {
public:
    void Show(const BulkUnitResult& row) {
        QElapsedTimer& last = LastLine[row.Mac];
        const bool stateChanged = LastState.value(row.Mac, BulkUnitResult::State::Waiting) != row.Status;
        LastState.insert(row.Mac, row.Status);
        if (row.Ended()) {
            CliJobWaits::Progress(row.Mac + QStringLiteral(": ") + BulkUnitResult::StateText(row.Status) +
                                  QStringLiteral(": ") + row.Outcome);
            return;
        }
        if (row.Progress.isEmpty() || (!stateChanged && last.isValid() && last.elapsed() < 1000))
            return;
        last.start();
        CliJobWaits::Progress(row.Mac + QStringLiteral(": ") + row.Progress);
    }

private:
    QHash<QString, QElapsedTimer> LastLine;
    QHash<QString, BulkUnitResult::State> LastState;
};

} // namespace

bool RunOnManyUnits(CliContext& context, BulkJob job) {
    CliSession& session = *context.Session;
    // One scan finds every unit asked for; over TCP it is the one unit at the other end.
    if (!session.Scan())
        return false;
    const QStringList macs = UnitsToRun(context);
    if (macs.isEmpty()) {
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("No unit answered the scan."));
        return false;
    }
    job.Password = context.Options->Password;
    BulkJobRunner runner(session.Handler());
    runner.SetAnswerTimeoutMs(context.Options->TimeoutMs);
    ProgressPrinter printer;
    QObject::connect(&runner, &BulkJobRunner::unitChanged, &runner,
                     [&runner, &printer](int index) { printer.Show(runner.Results().at(index)); });
    QString reason;
    if (!runner.Start(job, macs, &reason)) {
        session.Fail(CLI_EXIT_USAGE, reason + QStringLiteral(" Nothing was sent."));
        return false;
    }
    if (!CliJobWaits::RunUntil(session, [&runner] { return !runner.Running(); }))
        runner.Cancel(); // interrupted: not one packet more

    CliOutput output({QStringLiteral("Mac"), QStringLiteral("IP"), QStringLiteral("Product"),
                      QStringLiteral("Status"), QStringLiteral("Result"), QStringLiteral("File")});
    QStringList failed;
    for (const BulkUnitResult& row : runner.Results()) {
        output.addRow(
            {row.Mac, row.Ip, row.Product, BulkUnitResult::StateText(row.Status), row.Outcome, row.File});
        if (row.Status == BulkUnitResult::State::Failed || row.Status == BulkUnitResult::State::Cancelled)
            failed.append(row.Mac);
    }
    context.Output = output;
    if (session.Failed())
        return false;
    if (!failed.isEmpty()) {
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("%1 of %2 units failed: %3")
                                             .arg(failed.size())
                                             .arg(runner.Results().size())
                                             .arg(failed.join(QStringLiteral(", "))));
        return false;
    }
    return true;
}
