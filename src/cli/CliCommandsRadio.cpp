// The device and zone commands of the wireless network, the list export and the radio tree. Each
// command is built by the same core encoder the windows use and checked before the unit is even
// looked for, so a refused value never reaches the wire.
#include "cli/CliCommands.h"
#include "cli/CliRows.h"
#include "cli/CliSession.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioCommandEncoder.h"
#include "core/radio/RadioCsvExport.h"
#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/radio/RadioTestRows.h"
#include "core/radio/RadioTreeBuilder.h"
#include "core/radio/ZoneConfigEncoder.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDateTime>
#include <QDir>

namespace {

namespace E = RadioCommandEncoder;

// What a device or zone command line asks for, checked.
struct RadioRequest {
    // Set by every successful parse except ack-zone and zone new/set, which build their command in
    // Execute.
    std::optional<RadioCommand> Command; // nothing for the commands built from the unit's lists
    // The normalized target address from RadioAddress::Normalize.
    QString Address;
    // Re-read the device list after sending and print it instead of the sent-command table.
    bool RefreshDevices = false;
    bool RefreshZones = false;
    bool AckDeviceZone = false; // ack-zone: the command needs the device's zone from the list
    bool Test = false;          // test: follow the results until the test is done
    // The packet count from the command line, narrowed after TestPackets has accepted it.
    quint16 TestCount = 0;
    // zone new / set: the fields given, and the zone to edit (-1 for a new zone).
    QList<std::pair<QString, QString>> ZoneFields;
    // Zone id whose stored values are the base for set.
    int EditZone = -1;
};

// Shown when a device line has fewer than two words, a wrong argument count or an unknown verb.
const char* const DEVICE_USAGE =
    "device MAC add|delete ADDRESS | rename ADDRESS NAME | zone ADDRESS ZONEID | disable|enable ADDRESS|all "
    "| "
    "input-type ADDRESS 1|2 TYPE | clear-errors ADDRESS|all | siren ADDRESS SECONDS | output ADDRESS N "
    "on|off | "
    "flash ADDRESS | clear-resends ADDRESS | ack-zone ADDRESS | test ADDRESS COUNT | "
    "simulate ADDRESS status HEX|battery N|temperature N|poll N";
const char* const ZONE_USAGE =
    "zone MAC new FIELD=VALUE... | set ZONEID FIELD=VALUE... | delete ZONEID|all | "
    "disarm|arm|arm-home|ack ZONEID";

// Parses decimal text with the encoder's parser. For example field "Zone" and text "x1" gives the
// error: Zone "x1" is not a number.
bool Number(const QString& field, const QString& text, qint64& value, QString& error) {
    const std::optional<qint64> number = E::ParseDecimal(text);
    if (!number) {
        error = field + QStringLiteral(" \"") + text + QStringLiteral("\" is not a number");
        return false;
    }
    value = *number;
    return true;
}

// A refusal names the field and the value; a quiet one ("0 seconds") is a refusal here too.
bool Take(const RadioCommandResult& result, RadioRequest& request, QString& error) {
    if (!result.ok()) {
        error = result.Error;
        return false;
    }
    request.Command = result.Command;
    return true;
}

// Words are verb, address, then verb arguments. The verb is lower-cased; the address must
// normalize before any verb is looked at. Verbs that change the list set RefreshDevices, so the
// result prints the updated device table.
bool ParseDevice(const QStringList& args, RadioRequest& request, QString& error) {
    if (args.size() < 2) {
        error = QLatin1String(DEVICE_USAGE);
        return false;
    }
    const QString verb = args.at(0).toLower();
    const std::optional<QString> address = RadioAddress::Normalize(args.at(1));
    if (!address) {
        error = QStringLiteral("Address \"") + args.at(1) +
                QStringLiteral("\" is not 16 hexadecimal digits, all or gateway");
        return false;
    }
    request.Address = *address;
    const qsizetype extra = args.size() - 2;
    // Compares the words after the address with count. On a mismatch it writes the usage error.
    auto needs = [&](qsizetype count) {
        if (extra == count)
            return true;
        error = QStringLiteral("device ") + verb + QStringLiteral(": wrong number of arguments; ") +
                QLatin1String(DEVICE_USAGE);
        return false;
    };
    qint64 n = 0;
    const QString& a = request.Address;
    if (verb == QLatin1String("add") || verb == QLatin1String("delete")) {
        request.RefreshDevices = true;
        // needs runs first, so a wrong count reports usage before the encoder sees any value.
        return needs(0) &&
               Take(verb == QLatin1String("add") ? E::AddDevice(a) : E::DeleteDevice(a), request, error);
    }
    if (verb == QLatin1String("rename")) {
        request.RefreshDevices = true;
        return needs(1) && Take(E::SetDeviceName(a, args.at(2)), request, error);
    }
    if (verb == QLatin1String("zone")) {
        request.RefreshDevices = true;
        return needs(1) && Number(QStringLiteral("Zone"), args.at(2), n, error) &&
               Take(E::SetDeviceZone(a, n), request, error);
    }
    if (verb == QLatin1String("disable") || verb == QLatin1String("enable")) {
        request.RefreshDevices = true;
        return needs(0) && Take(E::SetDeviceDisabled(a, verb == QLatin1String("disable")), request, error);
    }
    if (verb == QLatin1String("input-type")) {
        request.RefreshDevices = true;
        qint64 input = 0;
        return needs(2) && Number(QStringLiteral("Input"), args.at(2), input, error) &&
               Number(QStringLiteral("Input type"), args.at(3), n, error) &&
               Take(E::SetInputType(a, static_cast<int>(std::clamp<qint64>(input, -1, 3) - 1), n), request,
                    error);
    }
    if (verb == QLatin1String("clear-errors")) {
        request.RefreshDevices = true;
        return needs(0) && Take(E::ClearComErrors(a), request, error);
    }
    // Siren, output, flash and clear-resends do not touch the list, so they print the sent-command
    // table.
    if (verb == QLatin1String("siren"))
        return needs(1) && Number(QStringLiteral("Seconds"), args.at(2), n, error) &&
               Take(E::ActivateSiren(a, n), request, error);
    // With two extra words, a state other than on/off is refused by name, e.g. "output A 3 maybe".
    // With any other count, needs writes the usage error and the extra == 2 check returns false.
    if (verb == QLatin1String("output")) {
        const QString state = extra == 2 ? args.at(3).toLower() : QString();
        if (needs(2) && state != QLatin1String("on") && state != QLatin1String("off")) {
            error = QStringLiteral("Output state \"") + args.at(3) + QStringLiteral("\" is not on or off");
            return false;
        }
        return extra == 2 && Number(QStringLiteral("Output"), args.at(2), n, error) &&
               Take(E::ControlOutput(a, n, state == QLatin1String("on")), request, error);
    }
    if (verb == QLatin1String("flash"))
        return needs(0) && Take(E::FlashLed(a), request, error);
    if (verb == QLatin1String("clear-resends"))
        return needs(0) && Take(E::ClearResends(a), request, error);
    if (verb == QLatin1String("ack-zone")) {
        request.RefreshDevices = true;
        request.AckDeviceZone = true;
        // The zone comes from the device list; the address is checked now.
        if (const std::optional<QString> refusal = E::SingleDeviceRefusal(a))
            error = *refusal;
        return needs(0) && error.isEmpty();
    }
    if (verb == QLatin1String("test")) {
        request.Test = true;
        if (!needs(1) || !Number(QStringLiteral("Count"), args.at(2), n, error) ||
            !Take(E::TestPackets(a, n), request, error))
            return false;
        // The cast is done only after TestPackets accepted n, which is the range it relies on.
        request.TestCount = static_cast<quint16>(n);
        return true;
    }
    if (verb == QLatin1String("simulate")) {
        request.RefreshDevices = true;
        if (!needs(2))
            return false;
        const QString kind = args.at(2).toLower();
        const QString value = args.at(3);
        if (kind == QLatin1String("status")) {
            bool ok = false;
            // Base 16 with at most two characters and no sign. "7f" gives 127, while "100" and
            // "+1" are refused.
            const uint status = value.toUInt(&ok, 16);
            if (!ok || value.size() > 2 || value.startsWith(QLatin1Char('+')) ||
                value.startsWith(QLatin1Char('-'))) {
                error = QStringLiteral("Status \"") + value +
                        QStringLiteral("\" is not a hexadecimal byte (00-FF)");
                return false;
            }
            return Take(E::SimulateStatus(a, static_cast<quint8>(status)), request, error);
        }
        if (kind == QLatin1String("battery"))
            return Number(QStringLiteral("Battery"), value, n, error) &&
                   Take(E::SimulateBattery(a, n), request, error);
        if (kind == QLatin1String("temperature"))
            return Number(QStringLiteral("Temperature"), value, n, error) &&
                   Take(E::SimulateTemperature(a, n), request, error);
        if (kind == QLatin1String("poll"))
            return Number(QStringLiteral("Poll time"), value, n, error) &&
                   Take(E::SimulatePollTime(a, n), request, error);
        error = QStringLiteral("simulate takes status, battery, temperature or poll");
        return false;
    }
    error = QStringLiteral("unknown device action \"") + args.at(0) + QStringLiteral("\"; ") +
            QLatin1String(DEVICE_USAGE);
    return false;
}

// Each word must hold '=' after at least one character, so "=5" and "mode" are refused. Each pair
// is tried on a throwaway ZoneDialogValues to check field and value. The accepted pairs are kept
// in order to be applied again in ExecuteZone.
bool ParseZoneFields(const QStringList& args, qsizetype from, RadioRequest& request, QString& error) {
    ZoneDialogValues probe;
    for (qsizetype i = from; i < args.size(); ++i) {
        const qsizetype equals = args.at(i).indexOf(QLatin1Char('='));
        if (equals <= 0) {
            error = QStringLiteral("\"") + args.at(i) + QStringLiteral("\" is not FIELD=VALUE");
            return false;
        }
        const QString field = args.at(i).left(equals);
        const QString value = args.at(i).mid(equals + 1);
        if (!ZoneConfigEncoder::SetField(probe, field, value, error))
            return false;
        request.ZoneFields.append({field, value});
    }
    // A bare "new" or "set ID" is refused and lists the known field names.
    if (request.ZoneFields.isEmpty()) {
        error = QStringLiteral("give at least one FIELD=VALUE; fields: ") +
                ZoneConfigEncoder::FieldNames().join(QStringLiteral(", "));
        return false;
    }
    return true;
}

// Every zone verb refreshes the zone list. "new" takes fields from word 1. "delete all" is matched
// case-insensitively and only as exactly two words. Every other verb needs a decimal ZONEID in
// word 1.
bool ParseZone(const QStringList& args, RadioRequest& request, QString& error) {
    if (args.isEmpty()) {
        error = QLatin1String(ZONE_USAGE);
        return false;
    }
    const QString verb = args.at(0).toLower();
    request.RefreshZones = true;
    if (verb == QLatin1String("new"))
        return ParseZoneFields(args, 1, request, error);
    if (args.size() < 2) {
        error = QLatin1String(ZONE_USAGE);
        return false;
    }
    qint64 id = 0;
    if (verb == QLatin1String("delete") && args.size() == 2 &&
        args.at(1).compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return Take(E::DeleteAllZones(), request, error);
    if (!Number(QStringLiteral("Zone"), args.at(1), id, error))
        return false;
    if (verb == QLatin1String("set")) {
        // The acknowledge command is built only to check the id. It is discarded, and set leaves
        // Command empty for ExecuteZone.
        if (const RadioCommandResult check = E::AcknowledgeZone(id); !check.ok()) {
            error = check.Error;
            return false;
        }
        request.EditZone = static_cast<int>(id);
        return ParseZoneFields(args, 2, request, error);
    }
    // disarm, arm, arm-home, ack and delete by id take exactly the verb and the id.
    if (args.size() != 2) {
        error = QLatin1String(ZONE_USAGE);
        return false;
    }
    if (verb == QLatin1String("delete"))
        return Take(E::DeleteZone(id), request, error);
    if (verb == QLatin1String("disarm"))
        return Take(E::ControlZone(id, E::ZONE_DISARM), request, error);
    if (verb == QLatin1String("arm"))
        return Take(E::ControlZone(id, E::ZONE_ARM), request, error);
    if (verb == QLatin1String("arm-home"))
        return Take(E::ControlZone(id, E::ZONE_ARM_HOME), request, error);
    if (verb == QLatin1String("ack"))
        return Take(E::AcknowledgeZone(id), request, error);
    error = QStringLiteral("unknown zone action \"") + args.at(0) + QStringLiteral("\"; ") +
            QLatin1String(ZONE_USAGE);
    return false;
}

// Header plus rows in order, as for the other list commands.
CliOutput Table(const QStringList& columns, const QList<QStringList>& rows) {
    CliOutput output(columns);
    for (const QStringList& row : rows)
        output.addRow(row);
    return output;
}

bool ReadDeviceList(CliSession& session) {
    UnitConfigHandlerClass& handler = session.Handler();
    return session.ReadList(KeyIds::KEY_IEEE_UNITS_PAGE,
                            [&handler] { return handler.RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0); });
}

bool ReadZoneList(CliSession& session) {
    UnitConfigHandlerClass& handler = session.Handler();
    return session.ReadList(KeyIds::KEY_ZONES_PAGE,
                            [&handler] { return handler.RequestShortKey(KeyIds::KEY_ZONES_PAGE, 0); });
}

// Read commands go out once through RequestKeyString. Post commands go through SendWrites, which
// sees 1 for a queued post and -1 for a refused one. The bytes pass through Latin-1, which maps
// each byte to one character.
bool Send(CliSession& session, const RadioCommand& command) {
    UnitConfigHandlerClass& handler = session.Handler();
    const QString text = QString::fromLatin1(command.Value);
    if (command.Send == RadioCommand::Read) {
        return handler.RequestKeyString(command.Key, text);
    }
    return session.SendWrites(
        [&handler, &command, &text] { return handler.PostKeyString(command.Key, text) ? 1 : -1; });
}

// One row with the key as four upper-case hex digits (0x1a gives "0x001A") and the value as spaced
// upper-case hex bytes (01 AB). "Acknowledged" is fixed because the table is built only after Send
// succeeded.
CliOutput SentTable(const QString& mac, const RadioCommand& command) {
    CliOutput output(
        {QStringLiteral("Mac"), QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("Result")});
    output.addRow(
        {mac, QStringLiteral("0x") + QStringLiteral("%1").arg(command.Key, 4, 16, QLatin1Char('0')).toUpper(),
         QString::fromLatin1(command.Value.toHex(' ').toUpper()), QStringLiteral("Acknowledged")});
    return output;
}

// Reads the device list to find the device's NWK, sends the test command, then follows result
// polls until the first row reads Done. The rows are filled from testResultReceived for this unit
// only.
bool RunTest(CliContext& context, UnitInfoClass& unit, const RadioRequest& request) {
    CliSession& session = *context.Session;
    UnitConfigHandlerClass& handler = session.Handler();
    RadioPayloadsClass& radio = handler.Radio();
    // The device's NWK names the test row; the list tells it.
    if (!ReadDeviceList(session))
        return false;
    const IEEEObjectClass* device = unit.FindUnitIEEEByAddress(request.Address);
    if (device == nullptr) {
        session.Fail(CLI_EXIT_USAGE,
                     QStringLiteral("The unit %1 has no device %2.").arg(unit.Mac, request.Address));
        return false;
    }
    RadioTestRows rows;
    const QString mac = unit.Mac;
    // Connected before the command is sent so early results are kept. The lambda holds references
    // to rows and unit, so it is cut before returning.
    const QMetaObject::Connection reports =
        QObject::connect(&radio, &RadioPayloadsClass::testResultReceived,
                         [&rows, &unit, mac](const QString& from, const RadioTestResult& r) {
                             if (from == mac)
                                 rows.Update(&unit, r, QDateTime::currentDateTime());
                         });
    bool ok = Send(session, *request.Command);
    if (ok) {
        // The row is started only after the command was accepted, with the requested count and the
        // device's NWK text.
        rows.Start(&unit, request.TestCount, NwkText(device->NWK), QDateTime::currentDateTime());
        radio.StartRequestingTestResults();
        session.SetNoAnswerText(
            QStringLiteral("The unit %1 stopped answering the test-result polls.").arg(mac));
        // Stops when no row exists, when the first row reads "Done", or when the poll countdown
        // runs out.
        ok = session.WaitUntil([&] {
            return rows.Rows().isEmpty() || rows.Rows().first().Status == QLatin1String("Done") ||
                   radio.TestResultsPoll().Countdown <= 0;
        });
    }
    QObject::disconnect(reports);
    if (!ok)
        return false;
    QList<QStringList> table;
    for (const RadioTestRows::Row& row : rows.Rows())
        table.append(row.Cells());
    context.Output = Table(RadioTestRows::Columns(), table);
    return true;
}

} // namespace

// Parses only for the usage error; ExecuteDevice parses the same words again.
bool PrepareDevice(CliContext& context) {
    RadioRequest request;
    return ParseDevice(context.Args, request, context.UsageError);
}

// The parse result is ignored because PrepareDevice already accepted these words. Test runs on its
// own path; ack-zone builds its command here from the device's zone.
bool ExecuteDevice(CliContext& context) {
    RadioRequest request;
    QString error;
    ParseDevice(context.Args, request, error);
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    if (request.Test)
        return RunTest(context, *unit, request);
    if (request.AckDeviceZone) {
        if (!ReadDeviceList(session))
            return false;
        const IEEEObjectClass* device = unit->FindUnitIEEEByAddress(request.Address);
        if (device == nullptr) {
            session.Fail(CLI_EXIT_USAGE,
                         QStringLiteral("The unit %1 has no device %2.").arg(unit->Mac, request.Address));
            return false;
        }
        // The zone stored for the device is checked like a typed ZONEID. A refusal exits with the
        // usage code.
        const RadioCommandResult ack = E::AcknowledgeZone(device->ZoneID);
        if (!ack.ok()) {
            session.Fail(CLI_EXIT_USAGE, ack.Error);
            return false;
        }
        request.Command = ack.Command;
    }
    if (!Send(session, *request.Command))
        return false;
    // Commands that leave the list as it was print what was sent instead.
    if (!request.RefreshDevices) {
        context.Output = SentTable(unit->Mac, *request.Command);
        return true;
    }
    if (!ReadDeviceList(session))
        return false;
    context.Output = Table(DeviceColumns(), DeviceRows(*unit));
    return true;
}

// Usage checking only; the request is rebuilt in ExecuteZone.
bool PrepareZone(CliContext& context) {
    RadioRequest request;
    return ParseZone(context.Args, request, context.UsageError);
}

// For new and set, the zone command is built here from the dialog values. For the other verbs, the
// command built at parse time is sent. In every case the zone list is re-read and printed after
// sending.
bool ExecuteZone(CliContext& context) {
    RadioRequest request;
    QString error;
    ParseZone(context.Args, request, error);
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    if (!request.Command) {
        // new / set: the dialog's values, from the stored zone when editing.
        const ZoneObjectClass* zone = nullptr;
        ZoneDialogValues values;
        // Editing starts from the stored zone, so fields not given keep their current values. A
        // new zone starts from default dialog values.
        if (request.EditZone >= 0) {
            if (!ReadZoneList(session))
                return false;
            zone = unit->FindZoneObject(QString::number(request.EditZone));
            if (zone == nullptr) {
                session.Fail(
                    CLI_EXIT_USAGE,
                    QStringLiteral("The unit %1 has no zone %2.").arg(unit->Mac).arg(request.EditZone));
                return false;
            }
            values = ZoneConfigEncoder::ValuesOf(*zone);
        }
        // These pairs were already accepted one by one on a fresh probe during parsing, so the
        // results are not checked again here.
        for (const auto& [field, value] : request.ZoneFields)
            ZoneConfigEncoder::SetField(values, field, value, error);
        // The stored zone, or null for a new one, is passed in so BuildSave can tell when the
        // values bring no change.
        const ZoneSaveResult save = ZoneConfigEncoder::BuildSave(values, zone);
        if (!save.ok()) {
            session.Fail(CLI_EXIT_USAGE, save.Error);
            return false;
        }
        // Nothing changed, so the current table is printed without sending anything.
        if (save.nothingToSend()) {
            context.Output = Table(ZoneColumns(), ZoneRows(*unit));
            return true;
        }
        // The built save goes out as a post on the set-zone key.
        request.Command = RadioCommand{RadioCommand::Post, KeyIds::KEY_SET_ZONE, save.Value};
    }
    if (!Send(session, *request.Command) || !ReadZoneList(session))
        return false;
    context.Output = Table(ZoneColumns(), ZoneRows(*unit));
    return true;
}

// Needs "devices" or "zones", matched case-sensitively, and optionally a file. An empty Value
// means the default file in the work folder.
bool PrepareExport(CliContext& context) {
    const QStringList& args = context.Args;
    if (args.isEmpty() || args.size() > 2 ||
        (args.first() != QLatin1String("devices") && args.first() != QLatin1String("zones"))) {
        context.UsageError = QStringLiteral("export MAC devices|zones [FILE]");
        return false;
    }
    context.Action = args.first();
    context.Value = args.size() == 2 ? args.at(1) : QString();
    return true;
}

// The short-circuit reads a list only when the unit opened. The list read matches the export kind.
bool ExecuteExport(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    const bool devices = context.Action == QLatin1String("devices");
    if (unit == nullptr || !(devices ? ReadDeviceList(session) : ReadZoneList(session)))
        return false;
    // One timestamp serves both the default file name and the CSV header.
    const QDateTime now = QDateTime::currentDateTime();
    QString path = context.Value;
    if (path.isEmpty())
        path = QDir(session.Main().WorkFolder()).absoluteFilePath(RadioListFileName(unit->Mac, devices, now));
    const QList<QStringList> rows = devices ? DeviceListRows(*unit) : ZoneListRows(*unit);
    // Builds the CSV from the rows just read, with a header naming the unit, and writes it to the
    // chosen path.
    const CsvWriteResult result =
        WriteCsvListReplacing(path, CsvHeaderForUnit(unit->Mac, unit, now),
                              devices ? DeviceListColumns() : ZoneListColumns(), rows);
    if (result != CsvWriteResult::Ok) {
        session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("Unable to save file ") + path);
        return false;
    }
    // Reports the written path and the count of data rows, header lines not included.
    context.Output =
        Table({QStringLiteral("File"), QStringLiteral("Rows")}, {{path, QString::number(rows.size())}});
    return true;
}

// Builds the tree from the freshly read device list and prints its lines in DisplayOrder, which
// holds indices into Lines.
bool ExecuteTree(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr || !ReadDeviceList(session))
        return false;
    const RadioTree tree = BuildRadioTree(*unit);
    CliOutput output(
        {QStringLiteral("Depth"), QStringLiteral("NWK"), QStringLiteral("Text"), QStringLiteral("Offline")});
    for (const int i : tree.DisplayOrder()) {
        const RadioTreeLine& line = tree.Lines.at(i);
        output.addRow({QString::number(line.Depth), NwkText(line.Nwk), line.Text,
                       line.Offline ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
    context.Output = output;
    return true;
}
