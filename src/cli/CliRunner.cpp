/*
 * Drives one run of the command-line tool. It parses the arguments, finds the command, collects
 * the MAC arguments and lets the command's Prepare check the rest. Only then does it create a
 * `CliSession`, open it if needed and run Execute. Every command-line mistake returns
 * `CLI_EXIT_USAGE` before any traffic. A failed run returns the session's exit code or
 * `CLI_EXIT_NO_ANSWER`. Output a command built goes to Out as text or JSON, even after a failure.
 * Errors go to Err with the program prefix.
 */
#include "cli/CliRunner.h"

#include "cli/CliCommands.h"
#include "cli/CliCommandsJobs.h"
#include "cli/CliCommandsMap.h"
#include "cli/CliSession.h"
#include "core/app/DebugLog.h"
#include "core/unit/KeyLabels.h"

#include <QIODevice>

// Each entry holds a name, whether MAC arguments are taken, a Prepare run before any session, and
// an Execute run with the session. The static list is built on the first call and reused.
const QList<CliCommand>& CliCommandTable() {
    static const QList<CliCommand> commands = {
        {"scan", false, PrepareScan, ExecuteScan},
        {"read", true, PrepareRead, ExecuteRead},
        {"set", true, PrepareSet, ExecuteSet},
        {"command", true, PrepareCommand, ExecuteCommand},
        {"eventlog", true, PrepareNoArguments, ExecuteEventLog},
        {"debuglog", true, PrepareNoArguments, ExecuteDebugLog},
        {"sockets", true, PrepareSockets, ExecuteSockets},
        {"arp", true, PrepareNoArguments, ExecuteArp},
        {"devices", true, PrepareNoArguments, ExecuteDevices},
        {"zones", true, PrepareNoArguments, ExecuteZones},
        {"neighbors", true, PrepareRadioNode, ExecuteNeighbors},
        {"routes", true, PrepareRadioNode, ExecuteRoutes},
        {"firmware-info", false, PrepareFirmwareInfo, ExecuteFirmwareInfo},
        {"firmware", true, PrepareFirmware, ExecuteFirmware},
        {"backup", false, PrepareBackup, ExecuteBackup},
        {"restore", true, PrepareRestore, ExecuteRestore},
        {"device", true, PrepareDevice, ExecuteDevice},
        {"zone", true, PrepareZone, ExecuteZone},
        {"export", true, PrepareExport, ExecuteExport},
        {"tree", true, PrepareNoArguments, ExecuteTree},
        {"map", true, PrepareMap, ExecuteMap},
        {"cloud", false, PrepareCloud, ExecuteCloud},
    };
    return commands;
}

void CliRunner::PrintError(const QString& text) {
    Err.write((QStringLiteral("unitscope-cli: ") + text + QLatin1Char('\n')).toUtf8());
}

// The flag is set first, so an interrupt that comes before the session exists is applied as soon
// as Run creates it. A running session fails its current wait at once.
void CliRunner::Interrupt() {
    InterruptRequested = true;
    if (Running != nullptr)
        Running->Interrupt();
}

int CliRunner::Run(const QStringList& arguments) {
    const CliParseResult parsed = ParseCliArguments(arguments);
    if (parsed.Result == CliParseResult::Help) {
        Out.write(CliUsageText().toUtf8());
        return CLI_EXIT_OK;
    }
    if (parsed.Result == CliParseResult::Error) {
        PrintError(parsed.Message + QStringLiteral(" (see --help)"));
        return CLI_EXIT_USAGE;
    }
    const CliOptions& options = parsed.Options;

    const CliCommand* command = nullptr;
    // A later match overwrites an earlier one, which lets the serial table below replace a network
    // command of the same name.
    for (const CliCommand& candidate : CliCommandTable())
        if (options.Command == QLatin1String(candidate.Name))
            command = &candidate;
    // A device on the serial cable speaks its own item protocol: these commands replace the
    // network ones of the same name.
    if (!options.SerialPorts.isEmpty() && !options.UseTcp)
        for (const CliCommand& candidate : CliSerialCommandTable())
            if (options.Command == QLatin1String(candidate.Name))
                command = &candidate;
    if (command == nullptr) {
        PrintError(QStringLiteral("unknown command \"") + options.Command +
                   QStringLiteral("\" (see --help)"));
        return CLI_EXIT_USAGE;
    }

    KeyLabels::SetCurrentLanguage(options.Swedish ? LabelLanguage::Swedish : LabelLanguage::English);
    CliContext context;
    context.Options = &options;
    context.Args = options.Arguments;
    // Leading arguments are taken as MACs for as long as each one normalizes. The first argument
    // that is not a MAC stays in Args for Prepare, with all that follows. For example,
    // "02-3c-a7-00-01-01 02:3C:A7:00:01:02 100" gives two normalized MACs and leaves ["100"].
    if (command->TakesMac) {
        // Several MACs, one after the other, or --all, for the commands that run on many units.
        while (!context.Args.isEmpty() && !NormalizeMacText(context.Args.first()).isEmpty())
            context.Macs.append(NormalizeMacText(context.Args.takeFirst()));
        const bool many = CommandTakesManyUnits(command->Name);
        if (many)
            context.AllUnits = context.Args.removeAll(QStringLiteral("--all")) > 0;
        if (!many && context.Macs.size() > 1) {
            PrintError(options.Command + QStringLiteral(" works on one unit at a time: give one MAC"));
            return CLI_EXIT_USAGE;
        }
        if (context.AllUnits && !context.Macs.isEmpty()) {
            PrintError(QStringLiteral("give either MACs or --all, not both"));
            return CLI_EXIT_USAGE;
        }
        // `value(0)` gives an empty string when no MAC was typed. With `--tcp` that is allowed:
        // Mac stays empty and the session takes whichever unit answers.
        const QString mac = context.Macs.value(0);
        if (!mac.isEmpty() || context.AllUnits) {
            context.Mac = mac;
        } else if (!options.UseTcp) {
            PrintError(options.Command +
                       QStringLiteral(" needs the unit's MAC address, e.g. 02-3C-A7-00-01-01 ") +
                       QStringLiteral("(it may be left out only with --tcp)"));
            return CLI_EXIT_USAGE;
        }
    }
    // Prepare runs before the log observer and the session exist, so a usage error costs no
    // network traffic.
    if (!command->Prepare(context)) {
        PrintError(context.UsageError);
        return CLI_EXIT_USAGE;
    }

    // --debug-log: the log for the whole run, and every line on stderr as it is written.
    if (options.DebugLog) {
        // The observer captures this runner; it is removed again after the session is gone, so
        // later log lines do not reach this Err.
        DebugLog::instance().setObserver([this](const QString& line) {
            Err.write((QStringLiteral("log: ") + line + QLatin1Char('\n')).toUtf8());
        });
    }
    int status = CLI_EXIT_OK;
    {
        // The session lives only in this block. Running points to it only while it exists and is
        // cleared before the session is destroyed.
        CliSession session(options);
        context.Session = &session;
        Running = &session;
        if (InterruptRequested)
            session.Interrupt();
        // Offline commands and commands that do not set `OpensSession` skip Open. Execute runs
        // only when Open succeeded or was skipped.
        const bool ok = (CommandWorksOffline(command->Name) || !context.OpensSession || session.Open()) &&
                        command->Execute(context);
        if (!ok || session.Failed()) {
            // A recorded session failure gives its own code and text; a command that only returned
            // false gives `CLI_EXIT_NO_ANSWER` and a general message.
            status = session.Failed() ? session.ExitCode() : CLI_EXIT_NO_ANSWER;
            // Rows a command made before it failed (one per unit of a job on several units, the
            // file a partial backup wrote) still go to stdout for the script.
            if (context.Output)
                Out.write(options.Json ? context.Output->toJson() : context.Output->toText());
            PrintError(session.Failed() ? session.ErrorText()
                                        : QStringLiteral("The command did not complete."));
        } else if (context.Output) {
            Out.write(options.Json ? context.Output->toJson() : context.Output->toText());
        }
        Running = nullptr;
    }
    if (options.DebugLog)
        DebugLog::instance().setObserver(nullptr);
    return status;
}
