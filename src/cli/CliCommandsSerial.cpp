// The commands for a wireless device on the serial cable (--serial-port PATH): read, set, command,
// debugtext and live. They run the serial device protocol of the unit window.
#include "cli/CliCommands.h"
#include "cli/CliRows.h"
#include "cli/CliSession.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/serial/SerialItemTable.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>

namespace {

// Time for the last frames to leave the port before the program ends.
constexpr int FLUSH_MS = 300;

// Pairs a word accepted by the `command` subcommand with the key id that PostCommand sends for it.
struct SerialCommandName {
    const char* Name;
    quint16 Code;
};
// PrepareSerialCommand accepts only these words, through CommandNames, and ExecuteSerialCommand
// looks the code up here, so adding a row both allows and sends a new command.
constexpr SerialCommandName SERIAL_COMMANDS[] = {
    {"reboot", KeyIds::COMMAND_REBOOT},
    {"network-reset", KeyIds::COMMAND_NETWORK_RESET},
    {"factory-reset", KeyIds::COMMAND_FACTORY_RESET},
    {"find-repeater", KeyIds::COMMAND_FIND_REPEATER},
    {"toggle-output-1", KeyIds::COMMAND_TOGGLE_OUTPUT_1},
    {"toggle-output-2", KeyIds::COMMAND_TOGGLE_OUTPUT_2},
};

// Formats milliseconds as seconds with up to four significant digits, so 2500 gives "2.5 s" and
// 12345 gives "12.35 s"; it is used in the identity-request failure message.
QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

// A serial device's MAC as the tool shows it ("08 07 06 05 04 03 02 01"), from eight hexadecimal
// pairs with spaces, "-", ":" or nothing between them; empty for anything else.
QString SerialMacArgument(const QString& text) {
    // One pair, then seven more pairs, each optionally preceded by a single separator, so exactly
    // eight pairs are matched and mixed separators such as "08:07-06 05040302:01" also pass; the
    // static object compiles the pattern only once.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9A-Fa-f]{2})(?:[ :-]?([0-9A-Fa-f]{2})){7}$"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return QString();
    QString digits = text.trimmed();
    // After the separators are removed, sixteen hex digits remain, because the pattern allows
    // nothing else.
    digits.remove(QRegularExpression(QStringLiteral("[ :-]")));
    QStringList pairs;
    // Cuts the digits into uppercase pairs, so "0807060504030201" becomes "08 07 06 05 04 03 02
    // 01".
    for (int i = 0; i < digits.size(); i += 2)
        pairs.append(digits.mid(i, 2).toUpper());
    return pairs.join(QLatin1Char(' '));
}

// Takes the optional MAC from the front of the arguments.
void TakeSerialMac(CliContext& context) {
    // Only the first argument is tried; if it is not a MAC it stays in Args for the command's own
    // parsing, and context.Mac keeps whatever value it already had.
    if (!context.Args.isEmpty()) {
        const QString mac = SerialMacArgument(context.Args.first());
        if (!mac.isEmpty()) {
            context.Mac = mac;
            context.Args.removeFirst();
        }
    }
}

// Opens the port, asks the device who it is (each ask waits --timeout, three in all) and, when
// fullRead is set, waits for the whole read sequence. nullptr (and failed) when nobody answers,
// another device answers, or items stay unanswered.
UnitInfoClass* OpenSerialDevice(CliContext& context, bool fullRead) {
    CliSession& session = *context.Session;
    CommunicationClass& transport = session.Transport();
    SerialDeviceProtocolClass& protocol = SerialDeviceProtocolClass::Of(session.Handler(), transport);
    // The per-item timeout is set before the port opens, so the read sequence started after
    // identification uses --timeout.
    protocol.SetItemTimeout(context.Options->TimeoutMs);
    // This requires at least one entry in SerialPorts; only the first one is used.
    const QString path = context.Options->SerialPorts.first();

    QString openError;
    // The serialError connection lives only around OpenSerialPath, so the captured text describes
    // this open, and no later error writes into the local after it goes out of scope.
    const QMetaObject::Connection errors =
        QObject::connect(&transport, &CommunicationClass::serialError, &session,
                         [&openError](const QString& text) { openError = text; });
    const bool opened = transport.OpenSerialPath(path);
    QObject::disconnect(errors);
    if (!opened) {
        session.Fail(CLI_EXIT_NO_ANSWER,
                     openError.isEmpty() ? QStringLiteral("Unable to open ") + path : openError);
        return nullptr;
    }

    UnitInfoClass* unit = nullptr;
    bool readDone = false;
    QStringList missing;
    // These lambdas capture locals by reference, so every return path below first drops the
    // session-context connections on the protocol.
    QObject::connect(&protocol, &SerialDeviceProtocolClass::deviceOpened, &session,
                     [&unit](UnitInfoClass* opened) { unit = opened; });
    QObject::connect(&protocol, &SerialDeviceProtocolClass::readFinished, &session,
                     [&readDone, &missing](UnitInfoClass*, const QStringList& names) {
                         readDone = true;
                         missing = names;
                     });
    // Starts at 1 because the first request goes out at 118 before the timer runs.
    int asked = 1;
    QTimer again;
    again.setInterval(context.Options->TimeoutMs);
    // Each tick re-sends the request until a unit appears or ITEM_ATTEMPTS is reached; with
    // --timeout 1000 and three attempts, requests go out at 0, 1 and 2 s, and the failure comes at
    // 3 s.
    QObject::connect(&again, &QTimer::timeout, &session, [&] {
        if (unit != nullptr)
            return;
        if (asked >= SerialDeviceProtocolClass::ITEM_ATTEMPTS) {
            session.Fail(
                CLI_EXIT_NO_ANSWER,
                QStringLiteral("No device answered the identity request on %1 (asked %2 times, %3 apart).")
                    .arg(path)
                    .arg(asked)
                    .arg(Seconds(context.Options->TimeoutMs)));
            return;
        }
        ++asked;
        transport.SendSerial(SerialDeviceDetector::IdentityRequest());
    });
    transport.SendSerial(SerialDeviceDetector::IdentityRequest());
    again.start();
    // identified is false when the wait ends without any deviceOpened; the timer is stopped either
    // way.
    const bool identified = session.WaitUntil([&unit] { return unit != nullptr; });
    again.stop();
    if (!identified) {
        QObject::disconnect(&protocol, nullptr, &session, nullptr);
        return nullptr;
    }
    // This comparison works because TakeSerialMac stores the spaced uppercase form that the tool
    // shows; without a MAC argument, any device that answers is accepted.
    if (!context.Mac.isEmpty() && context.Mac != unit->Mac) {
        QObject::disconnect(&protocol, nullptr, &session, nullptr);
        session.Fail(CLI_EXIT_USAGE, QStringLiteral("A different device answers on %1: %2, not %3.")
                                         .arg(path, unit->Mac, context.Mac));
        return nullptr;
    }
    // When fullRead is false, the read sequence is not waited for, but its connection is still
    // dropped on the next line.
    const bool ok = !fullRead || session.WaitUntil([&readDone] { return readDone; });
    QObject::disconnect(&protocol, nullptr, &session, nullptr);
    if (!ok)
        return nullptr;
    // missing holds the item names the protocol reported in readFinished; even one of them fails
    // the command.
    if (fullRead && !missing.isEmpty()) {
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The device %1 left items unanswered: %2.")
                                             .arg(unit->Mac, missing.join(QStringLiteral(", "))));
        return nullptr;
    }
    return unit;
}

// Reads the whole sequence again (as the unit window's "Refresh" does) and waits for its end.
bool RereadSerialDevice(CliSession& session, UnitInfoClass& unit) {
    SerialDeviceProtocolClass& protocol =
        SerialDeviceProtocolClass::Of(session.Handler(), session.Transport());
    bool readDone = false;
    QStringList missing;
    QObject::connect(&protocol, &SerialDeviceProtocolClass::readFinished, &session,
                     [&readDone, &missing](UnitInfoClass*, const QStringList& names) {
                         readDone = true;
                         missing = names;
                     });
    const bool sent = session.Handler().RequestKeyGroup(KeyIds::GROUP_CUSTOM);
    const bool ok = sent && session.WaitUntil([&readDone] { return readDone; });
    QObject::disconnect(&protocol, nullptr, &session, nullptr);
    if (!sent)
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The read could not be sent."));
    if (ok && !missing.isEmpty())
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The device %1 left items unanswered: %2.")
                                             .arg(unit.Mac, missing.join(QStringLiteral(", "))));
    return ok && missing.isEmpty();
}

// Waits through session.WaitUntil on a time-only condition, so it returns after at least FLUSH_MS.
void Flush(CliSession& session) {
    QElapsedTimer waited;
    waited.start();
    session.WaitUntil([&waited] { return waited.elapsed() >= FLUSH_MS; });
}

// Replaces context.Output with the MENU_CUSTOM key rows of the unit, the same table that read and
// set print.
void PrintDeviceRows(CliContext& context, const UnitInfoClass& unit) {
    CliOutput output(KeyColumns());
    for (const QStringList& row : MenuKeyRows(unit, MENU_CUSTOM))
        output.addRow(row);
    context.Output = output;
}

// Only an optional MAC is allowed, so "read 08:07:06:05:04:03:02:01" passes and "read x" fails.
bool PrepareSerialRead(CliContext& context) {
    TakeSerialMac(context);
    if (!context.Args.isEmpty()) {
        context.UsageError =
            QStringLiteral("read over --serial-port takes no arguments besides the device's MAC");
        return false;
    }
    return true;
}

bool ExecuteSerialRead(CliContext& context) {
    const UnitInfoClass* unit = OpenSerialDevice(context, true);
    if (unit == nullptr)
        return false;
    PrintDeviceRows(context, *unit);
    return true;
}

// Each KEY=VALUE is checked in this order: it parses, it is not an input key, the serial item
// table allows writing it, its value encodes, and its key id is not repeated.
bool PrepareSerialSet(CliContext& context) {
    TakeSerialMac(context);
    if (context.Args.isEmpty()) {
        context.UsageError = QStringLiteral("set needs at least one KEY=VALUE");
        return false;
    }
    for (const QString& argument : context.Args) {
        CliKeyArgument key;
        CliKeyProblem problem;
        if (!ParseKeyArgument(argument, key, problem) || key.IsInput) {
            context.UsageError = key.IsInput ? QStringLiteral("a serial device has no inputs to address")
                                 : problem.IsRefusal ? problem.Text + QStringLiteral(" Nothing was sent.")
                                                     : problem.Text;
            return false;
        }
        // A null rule means the key has no entry in the serial item table.
        const SerialItemTable::ItemRule* rule = SerialItemTable::RuleOfKey(key.Change.KeyId);
        if (rule == nullptr || rule->Write == SerialItemTable::WriteRule::Never) {
            context.UsageError = QStringLiteral("key %1 (%2) cannot be written to a serial device")
                                     .arg(key.Change.KeyId)
                                     .arg(key.Label);
            return false;
        }
        // Every value is checked here, before the port is even opened.
        std::optional<QByteArray> frame;
        QString reason;
        // The encoded frame is thrown away; only the pass or fail result and the reason are used
        // at this stage.
        if (!SerialItemTable::EncodeWrite(key.Change, frame, reason)) {
            context.UsageError = RefusalText(key.Change.KeyId, key.Label, key.TypedValue, reason) +
                                 QStringLiteral(" Nothing was sent.");
            return false;
        }
        // Duplicates are compared by key id alone, since serial keys never carry an input address.
        for (const CliKeyArgument& earlier : context.Keys)
            if (earlier.Change.KeyId == key.Change.KeyId) {
                context.UsageError = QStringLiteral("key %1 is given twice").arg(key.Change.KeyId);
                return false;
            }
        context.Keys.append(key);
    }
    return true;
}

bool ExecuteSerialSet(CliContext& context) {
    CliSession& session = *context.Session;
    // The full read comes first, so the unit record exists before the changes are sent.
    UnitInfoClass* unit = OpenSerialDevice(context, true);
    if (unit == nullptr)
        return false;
    QList<KeyChange> changes;
    for (const CliKeyArgument& key : context.Keys)
        changes.append(key.Change);
    // The changes go out with an empty password, in command-line order.
    const KeyChangeResult result = session.Handler().SendKeyChanges(unit->Mac, QString(), changes);
    if (!result.Ok()) {
        session.Fail(CLI_EXIT_USAGE, RefusalText(result.Refusal->KeyId, QString(), result.Refusal->ValueText,
                                                 result.Refusal->Reason) +
                                         QStringLiteral(" Nothing was sent."));
        return false;
    }
    // Reads everything again so the printed rows show the device's values after the write, not the
    // typed ones.
    if (!RereadSerialDevice(session, *unit))
        return false;
    PrintDeviceRows(context, *unit);
    return true;
}

// Keeps table order; the same list serves both the check and the usage text.
QStringList CommandNames() {
    QStringList names;
    for (const SerialCommandName& command : SERIAL_COMMANDS)
        names.append(QLatin1String(command.Name));
    return names;
}

bool PrepareSerialCommand(CliContext& context) {
    TakeSerialMac(context);
    // Exactly one argument is required, and it must match a table word exactly, with case
    // counting, so "Reboot" is refused.
    if (context.Args.size() != 1 || !CommandNames().contains(context.Args.first())) {
        context.UsageError = QStringLiteral("command over --serial-port needs one of: ") +
                             CommandNames().join(QStringLiteral(", "));
        return false;
    }
    context.Action = context.Args.first();
    return true;
}

bool ExecuteSerialCommand(CliContext& context) {
    CliSession& session = *context.Session;
    // The output toggles depend on the outputs' state, which the read brings.
    if (OpenSerialDevice(context, true) == nullptr)
        return false;
    // code stays 0 only for an Action missing from the table, which PrepareSerialCommand already
    // rejects.
    quint16 code = 0;
    for (const SerialCommandName& command : SERIAL_COMMANDS)
        if (context.Action == QLatin1String(command.Name))
            code = command.Code;
    if (!session.Handler().PostCommand(code)) {
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("The command could not be sent."));
        return false;
    }
    // Leaves the frames time to leave the port before the result is printed and the program ends.
    Flush(session);
    CliOutput output({QStringLiteral("Command"), QStringLiteral("Result")});
    output.addRow({context.Action, QStringLiteral("sent")});
    context.Output = output;
    return true;
}

bool PrepareSerialDebugText(CliContext& context) {
    TakeSerialMac(context);
    // The text must come as one argument, so a phrase with spaces has to be quoted.
    if (context.Args.size() != 1 || context.Args.first().isEmpty()) {
        context.UsageError = QStringLiteral("debugtext needs one non-empty TEXT");
        return false;
    }
    context.Value = context.Args.first();
    return true;
}

bool ExecuteSerialDebugText(CliContext& context) {
    CliSession& session = *context.Session;
    // Only identification is needed; the item read is not waited for.
    if (OpenSerialDevice(context, false) == nullptr)
        return false;
    SerialDeviceProtocolClass::Of(session.Handler(), session.Transport()).SendDebugText(context.Value);
    Flush(session);
    CliOutput output({QStringLiteral("Text"), QStringLiteral("Result")});
    output.addRow({context.Value, QStringLiteral("sent")});
    context.Output = output;
    return true;
}

bool PrepareSerialLive(CliContext& context) {
    TakeSerialMac(context);
    bool ok = true;
    // No argument means 0; "abc" sets ok to false and "-5" gives a negative number, so both are
    // refused.
    const int seconds = context.Args.isEmpty() ? 0 : context.Args.first().toInt(&ok);
    if (context.Args.size() > 1 || !ok || seconds < 0) {
        context.UsageError =
            QStringLiteral("live takes an optional number of SECONDS (0 or none: until Ctrl+C)");
        return false;
    }
    context.Value = QString::number(seconds);
    return true;
}

bool ExecuteSerialLive(CliContext& context) {
    CliSession& session = *context.Session;
    if (OpenSerialDevice(context, false) == nullptr)
        return false;
    // Lines go out as they come, each with its time, as the live debug window shows them.
    const QMetaObject::Connection lines = QObject::connect(
        &session.Transport(), &CommunicationClass::serialTextLine, &session, [](const QString& text) {
            const QByteArray line =
                (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                 QStringLiteral(": ") + text + QLatin1Char('\n'))
                    .toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        });
    // "30" gives 30000 ms; "0" gives 0, and then the condition below is never true, so the wait
    // ends only by some other means.
    const qint64 limitMs = context.Value.toLongLong() * 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    const bool ok =
        session.WaitUntil([&elapsed, limitMs] { return limitMs > 0 && elapsed.elapsed() >= limitMs; });
    // The line connection is dropped before returning, so no more lines are printed.
    QObject::disconnect(lines);
    return ok;
}

} // namespace

// Each row pairs a Prepare function, which checks the arguments before any port is opened, with
// the Execute function that talks to the device.
const QList<CliCommand>& CliSerialCommandTable() {
    static const QList<CliCommand> commands = {
        {"read", false, PrepareSerialRead, ExecuteSerialRead},
        {"set", false, PrepareSerialSet, ExecuteSerialSet},
        {"command", false, PrepareSerialCommand, ExecuteSerialCommand},
        {"debugtext", false, PrepareSerialDebugText, ExecuteSerialDebugText},
        {"live", false, PrepareSerialLive, ExecuteSerialLive},
    };
    return commands;
}
