// scan and command: finding units and the unit window's commands.
#include "cli/CliCommands.h"
#include "cli/CliCommandsBulk.h"
#include "cli/CliRows.h"
#include "cli/CliSession.h"
#include "core/app/MainClass.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"
#include "core/unit/UnitInfoClass.h"

#include <algorithm>

namespace {

// The verb, how many words follow it, and the command codes to post. Only actions with codes can
// run on several units as a bulk job; the others have their own branches in ExecuteCommand.
struct CommandAction {
    const char* Name;
    int Arguments; // words after the action
    // The codes sent, in order ("Find New Repeater" sends two); empty for the actions below.
    QList<quint16> Codes;
};

// A function-local static, built once on first use, so the pointers FindAction returns stay valid
// for the rest of the run.
const QList<CommandAction>& Actions() {
    static const QList<CommandAction> actions = {
        {"reboot", 0, {KeyIds::COMMAND_REBOOT}},
        {"network-reset", 0, {KeyIds::COMMAND_NETWORK_RESET}},
        {"factory-reset", 0, {KeyIds::COMMAND_FACTORY_RESET}},
        {"find-repeater", 0, {KeyIds::COMMAND_NETWORK_RESET, KeyIds::COMMAND_FIND_REPEATER}},
        {"toggle-output-1", 0, {KeyIds::COMMAND_TOGGLE_OUTPUT_1}},
        {"toggle-output-2", 0, {KeyIds::COMMAND_TOGGLE_OUTPUT_2}},
        {"contact-id-defaults", 0, {}},
        {"set-mac", 1, {}},
        {"ack-input", 1, {}},
    };
    return actions;
}

// Case-sensitive match on the action word. A null result becomes a usage error in PrepareCommand.
const CommandAction* FindAction(const QString& name) {
    for (const CommandAction& action : Actions())
        if (name == QLatin1String(action.Name))
            return &action;
    return nullptr;
}

// The action words in table order, for the usage message.
QStringList ActionNames() {
    QStringList names;
    for (const CommandAction& action : Actions())
        names.append(QLatin1String(action.Name));
    return names;
}

// The acknowledge button of an input sends one character of code 0xFF.
const QString INPUT_ACK_TEXT = QString(QChar(0xFF));

// "Set To Default" fills the Contact ID editors; here they are printed, ready for `set`.
bool ContactIdDefaults(CliContext& context) {
    CliSession& session = *context.Session;
    UnitConfigHandlerClass& handler = session.Handler();
    // The button sits on a key of the "Custom" menu, so that menu has been read first.
    if (!session.ReadGroup(KeyIds::GROUP_CUSTOM))
        return false;
    // The handler reports the filled editor values through editorTextsRequested. This connection
    // copies them into texts only while the command is posted, and it is removed right after, so
    // later signals never write to this stack list.
    QList<KeyEditorText> texts;
    const QMetaObject::Connection connection =
        QObject::connect(&handler, &UnitConfigHandlerClass::editorTextsRequested,
                         [&texts](const QList<KeyEditorText>& given) { texts = given; });
    // The lambda returns 1 for the one command posted, or -1 if posting failed. Nothing is printed
    // unless SendWrites succeeds.
    const bool ok = session.SendWrites(
        [&handler] { return handler.PostCommand(KeyIds::COMMAND_CONTACT_ID_DEFAULTS) ? 1 : -1; });
    QObject::disconnect(connection);
    if (!ok)
        return false;
    CliOutput output({QStringLiteral("Key"), QStringLiteral("Label"), QStringLiteral("New Value")});
    for (const KeyEditorText& text : texts) {
        output.addRow({QString::number(text.KeyId), KeyLabels::LabelOfKey(text.KeyId), text.Text});
    }
    context.Output = output;
    return true;
}

} // namespace

// ---- scan --------------------------------------------------------------------------------------

bool PrepareScan(CliContext& context) {
    // Any word after scan is a usage error.
    if (!context.Args.isEmpty()) {
        context.UsageError = QStringLiteral("scan takes no arguments");
        return false;
    }
    return true;
}

bool ExecuteScan(CliContext& context) {
    CliSession& session = *context.Session;
    if (!session.Scan())
        return false;
    CliOutput output(ScanColumns());
    // Over a serial link, the session lists serial devices rather than network units: each row has
    // its MAC and device path, the last two scan columns are blank, and no sorting is done.
    if (session.OverSerial()) {
        for (const CliSession::SerialDevice& device : session.SerialDevices())
            output.addRow({device.Mac, device.Path, QString(), QString()});
        context.Output = output;
        return true;
    }
    // The unit list is sorted by its first column, ignoring case. Scanning on several adapters
    // adds the one each unit answered on.
    const bool allAdapters = session.Transport().IsAllAdapters();
    // The Adapter column is added to the header and to every row alike, so the column counts
    // match.
    if (allAdapters)
        output = CliOutput(ScanColumns() << QStringLiteral("Adapter"));
    QList<QStringList> rows;
    for (const auto& unit : session.Handler().Units())
        rows.append(allAdapters ? ScanRow(*unit) << unit->AdapterIP : ScanRow(*unit));
    // stable_sort keeps rows whose first columns differ only in case in the order the handler
    // listed the units.
    std::stable_sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
        return a.first().compare(b.first(), Qt::CaseInsensitive) < 0;
    });
    for (const QStringList& row : rows)
        output.addRow(row);
    context.Output = output;
    return true;
}

// ---- command -----------------------------------------------------------------------------------

bool PrepareCommand(CliContext& context) {
    // The usage text is built up front because the empty and unknown-action errors both use it.
    const QString usage = QStringLiteral("command needs one of: ") + ActionNames().join(QStringLiteral(", "));
    if (context.Args.isEmpty()) {
        context.UsageError = usage;
        return false;
    }
    const CommandAction* action = FindAction(context.Args.first());
    if (action == nullptr) {
        context.UsageError = QStringLiteral("unknown command action \"") + context.Args.first() +
                             QStringLiteral("\"; ") + usage;
        return false;
    }
    // Arguments counts the words after the action, so set-mac needs exactly 2 words in all. A
    // missing or extra word is rejected.
    if (context.Args.size() != action->Arguments + 1) {
        context.UsageError =
            QLatin1String(action->Name) + (action->Arguments == 0 ? QStringLiteral(" takes no argument")
                                                                  : QStringLiteral(" takes one argument"));
        return false;
    }
    context.Action = context.Args.first();
    // Actions without codes run through ExecuteCommand's own branches on a single opened unit, so
    // they are refused with several MACs or --all.
    if (context.ManyUnits() && action->Codes.isEmpty()) {
        context.UsageError = context.Action + QStringLiteral(" works on one unit at a time");
        return false;
    }
    if (context.Action == QLatin1String("set-mac")) {
        // The unit takes the MAC as text; only a well-formed MAC may go, or it would take a
        // broken one and be unreachable under any MAC the tool can type.
        context.Value = NormalizeMacText(context.Args.at(1));
        // NormalizeMacText returns an empty string for anything that is not six hex pairs, so an
        // empty Value marks a rejected MAC.
        if (context.Value.isEmpty()) {
            context.UsageError = QStringLiteral("set-mac needs a MAC address of six hexadecimal pairs, "
                                                "e.g. 02-3C-A7-00-01-09");
            return false;
        }
    } else if (context.Action == QLatin1String("ack-input")) {
        // The address is checked only for being non-empty here; ReadInput handles it when the
        // command runs.
        context.Value = context.Args.at(1);
        if (context.Value.isEmpty()) {
            context.UsageError = QStringLiteral("ack-input needs an input address");
            return false;
        }
    }
    return true;
}

bool ExecuteCommand(CliContext& context) {
    CliSession& session = *context.Session;
    // PrepareCommand has already ruled out actions without codes for several units, so the action
    // found here always has codes for the bulk job.
    if (context.ManyUnits()) {
        BulkJob job;
        job.Action = BulkJob::Kind::Command;
        job.Codes = FindAction(context.Action)->Codes;
        job.CommandName = context.Action;
        return RunOnManyUnits(context, job);
    }
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    UnitConfigHandlerClass& handler = session.Handler();
    const CommandAction* action = FindAction(context.Action);
    // The result row uses the MAC taken from the opened unit.
    const QString mac = unit->Mac;

    bool ok = false;
    if (!action->Codes.isEmpty()) {
        // Codes are posted in order, stopping at the first failed post with -1; otherwise the
        // lambda returns the count. For example, find-repeater posts network reset, then find
        // repeater, and returns 2.
        ok = session.SendWrites([&handler, action] {
            for (const quint16 code : action->Codes)
                if (!handler.PostCommand(code))
                    return -1;
            return static_cast<int>(action->Codes.size());
        });
    } else if (context.Action == QLatin1String("contact-id-defaults")) {
        // This action prints its own table of key values and returns directly, without the
        // Acknowledged row below.
        return ContactIdDefaults(context);
    } else if (context.Action == QLatin1String("set-mac")) {
        const QString newMac = context.Value;
        ok = session.SendWrites(
            [&handler, newMac] { return handler.PostKeyString(KeyIds::KEY_MAC_ADDRESS, newMac) ? 1 : -1; });
    } else if (context.Action == QLatin1String("ack-input")) {
        // The button is on the input's own page: the "Inputs" menu, then the input's "Edit".
        ok = session.ReadGroup(KeyIds::GROUP_INPUTS) && session.ReadInput(context.Value) &&
             session.SendWrites([&handler] {
                 return handler.PostKeyString(KeyIds::KEY_INPUT_ACKNOWLEDGE, INPUT_ACK_TEXT) ? 1 : -1;
             });
    }
    if (!ok)
        return false;
    CliOutput output({QStringLiteral("Mac"), QStringLiteral("Command"), QStringLiteral("Result")});
    // For example, "set-mac 02-3C-A7-00-01-09" appears in the Command column; actions without a
    // value show just the word.
    QString what = context.Action;
    if (!context.Value.isEmpty())
        what += QLatin1Char(' ') + context.Value;
    output.addRow({mac, what, QStringLiteral("Acknowledged")});
    context.Output = output;
    return true;
}
