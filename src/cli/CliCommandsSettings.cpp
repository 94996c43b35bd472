// read and set: the settings view of the unit window.
#include "cli/CliCommands.h"
#include "cli/CliCommandsBulk.h"
#include "cli/CliRows.h"
#include "cli/CliSession.h"
#include "core/jobs/BulkJobRunner.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QHash>
#include <algorithm>

namespace {

// Lists the names in enum order, 0 to MENU_COUNT-1, for the usage text.
QStringList MenuNames() {
    QStringList names;
    for (int menu = 0; menu < MENU_COUNT; ++menu)
        names.append(QLatin1String(KeyMenuRangeOf(static_cast<KeyMenu>(menu)).Name));
    return names;
}

// A menu by its name (ignoring case) or by its group id ("0xF000" or "61440").
KeyMenu ParseMenu(const QString& text) {
    // "0x" selects hex and anything else decimal, so "0xF000" and "61440" both give 61440; when
    // the text does not parse as a number, it is matched against menu names ignoring case, and no
    // match gives MENU_NONE.
    bool isNumber = false;
    const uint group = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? text.mid(2).toUInt(&isNumber, 16)
                           : text.toUInt(&isNumber, 10);
    for (int i = 0; i < MENU_COUNT; ++i) {
        const KeyMenuRange& range = KeyMenuRangeOf(static_cast<KeyMenu>(i));
        if (isNumber ? group == range.GroupId
                     : text.compare(QLatin1String(range.Name), Qt::CaseInsensitive) == 0)
            return range.Menu;
    }
    return MENU_NONE;
}

// Gives an empty label for a key id that is not in the definition table.
QString KeyName(quint16 keyId) {
    const uint16_t slot = FindKeyIndex(keyId);
    return slot == KEY_NOT_FOUND ? QString() : KeyDefinitionAt(slot).Label;
}

// Reads what the settings list shows for these menus and inputs. An input's keys are reached
// from the "Inputs" menu with the input's "Edit" button; with `editInputs` false only the menu is
// read again, as after "Send New Settings" (its reply carries every input's keys).
bool ReadMenusAndInputs(CliSession& session, const QList<KeyMenu>& menus, const QStringList& inputs,
                        bool editInputs) {
    // Menus are read in the order given, and the first failed read stops the rest.
    for (const KeyMenu menu : menus)
        if (!session.ReadGroup(KeyMenuRangeOf(menu).GroupId))
            return false;
    if (inputs.isEmpty())
        return true;
    // The Inputs group is read before any single input, as the settings list needs that menu
    // before an input can be edited.
    if (!session.ReadGroup(KeyIds::GROUP_INPUTS))
        return false;
    if (editInputs)
        for (const QString& address : inputs)
            if (!session.ReadInput(address))
                return false;
    return true;
}

// The key record a change goes to; nullptr when the unit has not reported it.
const KeyObjectClass* RecordOf(const UnitInfoClass& unit, const KeyChange& change) {
    // With no input address the change goes to a unit key; otherwise the input must exist before
    // its key is looked up.
    if (change.InputAddress.isEmpty())
        return unit.FindKey(change.KeyId);
    if (unit.FindInput(change.InputAddress) == nullptr)
        return nullptr;
    return unit.FindInputKey(change.KeyId, change.InputAddress);
}

} // namespace

// ---- read --------------------------------------------------------------------------------------

bool PrepareRead(CliContext& context) {
    // Built first so that every error message below can include the list of menu names.
    const QString usage = QStringLiteral("read needs a menu (") + MenuNames().join(QStringLiteral(", ")) +
                          QStringLiteral(", or a group id such as 0xF000) or \"input ADDRESS\"");
    if (context.Args.isEmpty()) {
        context.UsageError = usage;
        return false;
    }
    // "input" is matched ignoring case and must be followed by exactly one non-empty address.
    if (context.Args.first().compare(QLatin1String("input"), Qt::CaseInsensitive) == 0) {
        if (context.Args.size() != 2 || context.Args.at(1).isEmpty()) {
            context.UsageError = QStringLiteral("read input needs one input address");
            return false;
        }
        context.InputAddress = context.Args.at(1);
        return true;
    }
    // "Alarm Server" may come as one argument or as two words.
    context.Menu = ParseMenu(context.Args.join(QLatin1Char(' ')));
    if (context.Menu == MENU_NONE) {
        context.UsageError = QStringLiteral("unknown menu \"") + context.Args.join(QLatin1Char(' ')) +
                             QStringLiteral("\"; ") + usage;
        return false;
    }
    return true;
}

bool ExecuteRead(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;

    // For an input, the Inputs group and that input's editor are read, and only then is the input
    // looked up; an unknown address ends with a usage failure.
    if (!context.InputAddress.isEmpty()) {
        if (!ReadMenusAndInputs(session, {}, {context.InputAddress}, true))
            return false;
        const InputObjectClass* input = unit->FindInput(context.InputAddress);
        if (input == nullptr) {
            session.Fail(CLI_EXIT_USAGE,
                         QStringLiteral("The unit %1 has no input %2.").arg(unit->Mac, context.InputAddress));
            return false;
        }
        CliOutput output(KeyColumns());
        for (const QStringList& row : InputDetailRows(*unit, *input))
            output.addRow(row);
        context.Output = output;
        return true;
    }

    if (!session.ReadGroup(KeyMenuRangeOf(context.Menu).GroupId))
        return false;
    // The Inputs menu prints one row per input with InputColumns; every other menu prints key
    // rows.
    if (context.Menu == MENU_INPUTS) {
        CliOutput output(InputColumns());
        for (const QStringList& row : InputRows(*unit))
            output.addRow(row);
        context.Output = output;
        return true;
    }
    CliOutput output(KeyColumns());
    for (const QStringList& row : MenuKeyRows(*unit, context.Menu))
        output.addRow(row);
    context.Output = output;
    return true;
}

// ---- set ---------------------------------------------------------------------------------------

bool PrepareSet(CliContext& context) {
    if (context.Args.isEmpty()) {
        context.UsageError = QStringLiteral("set needs at least one KEY=VALUE");
        return false;
    }
    // Checks run in argument order and stop at the first problem, so only one message is shown.
    for (const QString& argument : context.Args) {
        CliKeyArgument key;
        CliKeyProblem problem;
        if (!ParseKeyArgument(argument, key, problem)) {
            context.UsageError =
                problem.IsRefusal ? problem.Text + QStringLiteral(" Nothing was sent.") : problem.Text;
            return false;
        }
        // Each key has one editor in the settings list.
        for (const CliKeyArgument& earlier : context.Keys) {
            // The same key may be set on two different inputs, but not twice on one input or twice
            // at unit level.
            if (earlier.Change.KeyId == key.Change.KeyId &&
                earlier.Change.InputAddress == key.Change.InputAddress) {
                context.UsageError = QStringLiteral("key ") + QString::number(key.Change.KeyId) +
                                     QStringLiteral(" is given twice");
                return false;
            }
        }
        // Input keys are refused when the command targets many units.
        if (key.IsInput && context.ManyUnits()) {
            context.UsageError = QStringLiteral("input keys are set one unit at a time");
            return false;
        }
        // Only non-input keys have to belong to a menu, because ExecuteSet reads their menu before
        // writing.
        if (!key.IsInput && KeyMenuOfKey(key.Change.KeyId) == MENU_NONE) {
            context.UsageError = QStringLiteral("key ") + QString::number(key.Change.KeyId) +
                                 QStringLiteral(" (") + key.Label +
                                 QStringLiteral(") is in no menu, so the settings list never offers it");
            return false;
        }
        context.Keys.append(key);
    }
    return true;
}

bool ExecuteSet(CliContext& context) {
    CliSession& session = *context.Session;
    // Many units go through one SetKeys bulk job carrying every change; the steps below are for a
    // single unit.
    if (context.ManyUnits()) {
        BulkJob job;
        job.Action = BulkJob::Kind::SetKeys;
        for (const CliKeyArgument& key : context.Keys)
            job.Changes.append(key.Change);
        return RunOnManyUnits(context, job);
    }
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;

    // Collects each menu and input once, in the order of first mention, so each is read once and
    // printed in that order.
    QList<KeyMenu> menus;
    QStringList inputs;
    for (const CliKeyArgument& key : context.Keys) {
        if (key.IsInput) {
            if (!inputs.contains(key.Change.InputAddress))
                inputs.append(key.Change.InputAddress);
        } else if (!menus.contains(KeyMenuOfKey(key.Change.KeyId))) {
            menus.append(KeyMenuOfKey(key.Change.KeyId));
        }
    }
    // The settings list offers a key only once its menu (or its input) has been read, and
    // "Send New Settings" walks the keys the unit reported, in their order.
    if (!ReadMenusAndInputs(session, menus, inputs, true))
        return false;
    // Maps each key record to its index in unit->Keys; QHash::value gives 0 for a record that is
    // not in that list, so such a record sorts to the front.
    QHash<const KeyObjectClass*, qsizetype> position;
    qsizetype index = 0;
    for (const KeyObjectClass* record : unit->Keys)
        position.insert(record, index++);
    QList<QPair<qsizetype, KeyChange>> ordered;
    for (const CliKeyArgument& key : context.Keys) {
        const KeyObjectClass* record = RecordOf(*unit, key.Change);
        if (record == nullptr) {
            QString what = QStringLiteral("key ") + QString::number(key.Change.KeyId) + QStringLiteral(" (") +
                           key.Label + QLatin1Char(')');
            if (key.IsInput)
                what += QStringLiteral(" of input ") + key.Change.InputAddress;
            session.Fail(
                CLI_EXIT_USAGE,
                QStringLiteral("The unit %1 did not report %2. Nothing was sent.").arg(unit->Mac, what));
            return false;
        }
        ordered.append({position.value(record), key.Change});
    }
    // A stable sort keeps command-line order among equal positions; keys at positions 7 and 3 are
    // sent 3 first.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<KeyChange> changes;
    for (const auto& entry : ordered)
        changes.append(entry.second);

    UnitConfigHandlerClass& handler = session.Handler();
    const QString mac = unit->Mac;
    const QString password = context.Options->Password;
    // A change set of several packets goes one packet per acknowledgement; when it stops short,
    // the message says how many packets the unit took.
    const QMetaObject::Connection finished =
        QObject::connect(&handler, &UnitConfigHandlerClass::keyChangesFinished,
                         [&session](const QString& written, int acknowledged, int total) {
                             if (acknowledged < total)
                                 session.Fail(CLI_EXIT_NO_ANSWER,
                                              QStringLiteral("The unit %1 stopped acknowledging the write: "
                                                             "%2 of %3 packets acknowledged.")
                                                  .arg(written)
                                                  .arg(acknowledged)
                                                  .arg(total));
                         });
    // While a change set is running, a no-answer message also carries its progress text.
    session.SetNoAnswerDetail([&handler] {
        return handler.KeyChangesRunning() ? handler.KeyChanges().ProgressText() + QLatin1Char('.')
                                           : QString();
    });
    // The lambda returns -1 after a refusal and otherwise the number of packets in the change set;
    // a refusal with KeyId 0 is not tied to one key, so only its reason is shown.
    const bool sent = session.SendWrites([&] {
        const KeyChangeResult result = handler.SendKeyChanges(mac, password, changes);
        if (!result.Ok()) {
            const KeyChangeRefusal& refusal = *result.Refusal;
            session.Fail(CLI_EXIT_USAGE,
                         (refusal.KeyId == 0 ? refusal.Reason + QLatin1Char('.')
                                             : RefusalText(refusal.KeyId, KeyName(refusal.KeyId),
                                                           refusal.ValueText, refusal.Reason)) +
                             QStringLiteral(" Nothing was sent."));
            return -1;
        }
        return result.PacketCount();
    });
    // A write the CLI gave up on must not go on in the background.
    handler.CancelKeyChanges();
    QObject::disconnect(finished);
    if (!sent)
        return false;

    // The unit window asks for the menu again after sending; so do we, and print what came back.
    if (!ReadMenusAndInputs(session, menus, inputs, false))
        return false;
    // Menu rows come first and then input detail rows; an input that is no longer found after the
    // second read is left out without an error.
    CliOutput output(KeyColumns());
    for (const KeyMenu menu : menus)
        for (const QStringList& row : MenuKeyRows(*unit, menu))
            output.addRow(row);
    for (const QString& address : inputs)
        if (const InputObjectClass* input = unit->FindInput(address))
            for (const QStringList& row : InputDetailRows(*unit, *input))
                output.addRow(row);
    context.Output = output;
    return true;
}
