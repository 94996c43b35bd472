// The status views and the radio lists: each asks for its list the way its window does and
// follows the pages to the end.
#include "cli/CliCommands.h"
#include "cli/CliRows.h"
#include "cli/CliSession.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/SaveDebugData.h"
#include "core/unit/StatusDecoders.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>

namespace {

// Commands of the device list's "Radio Network" menu.
const QString GATEWAY_ADDRESS = QStringLiteral("0000000000000000");
// Target address posted with the table command when the node is "ALL". GATEWAY_ADDRESS above is
// posted when the node is "GATEWAY". Any other node posts the selected device's own Address.
const QString ALL_NODES_ADDRESS = QStringLiteral("FFFFFFFFFFFFFFFF");

// Builds a CliOutput with the given header and appends the rows in their given order. An empty row
// list gives a table with only the header.
CliOutput Table(const QStringList& columns, const QList<QStringList>& rows) {
    CliOutput output(columns);
    for (const QStringList& row : rows)
        output.addRow(row);
    return output;
}

// Reads the device list page by page from page 0 until ReadList reports the end. The unit's device
// lookups used afterwards depend on this read. Returns false as soon as the session gives up.
bool ReadDevices(CliSession& session) {
    UnitConfigHandlerClass& handler = session.Handler();
    return session.ReadList(KeyIds::KEY_IEEE_UNITS_PAGE,
                            [&handler] { return handler.RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0); });
}

// The neighbor and route commands of the device list: the command to the radio, then the
// handler's poller collects the tables. The gateway and "all" are in the menu; a repeater is the
// selected row, so the device list is loaded first as it is in the window.
struct RadioTable {
    // Key posted with the target address to make the radio start gathering the table.
    quint16 CommandKey;
    // Key whose last entry length is checked: an empty entry after a table has arrived ends the
    // wait.
    quint16 ReplyKey;
    // Told the node text ("ALL", "GATEWAY" or the NWK) once the command has been accepted, so the
    // poller starts.
    void (RadioPayloadsClass::*Start)(const QString& node);
    // Gives the poller state; its Countdown reaching zero or below ends the wait.
    const RadioPayloadsClass::PollState& (RadioPayloadsClass::*Poll)() const;
    // Signal sent with the MAC of the unit whose table changed; only this unit's MAC counts.
    void (RadioPayloadsClass::*Changed)(const QString& mac);
};

// Opens the unit, loads the device list, turns the node into an address, posts the command, starts
// the poller and waits. unitOut is set only once the unit is open and the list is read, so callers
// render rows only after a true result.
bool ReadRadioTable(CliContext& context, const RadioTable& table, UnitInfoClass*& unitOut) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr || !ReadDevices(session))
        return false;
    unitOut = unit;

    // Worked cases: Action "ALL" keeps these defaults. "GATEWAY" takes the gateway address with
    // node "GATEWAY". "1A2B" takes the 16-digit Address of the device whose NWK is 1A2B, with node
    // "1A2B".
    QString address = ALL_NODES_ADDRESS;
    QString node = QStringLiteral("ALL");
    if (context.Action == QLatin1String("GATEWAY")) {
        address = GATEWAY_ADDRESS;
        node = context.Action;
    } else if (context.Action != QLatin1String("ALL")) {
        // The Action is matched against the devices just read. An unknown NWK exits with the usage
        // code, not a no-answer failure.
        const IEEEObjectClass* device = unit->FindUnitIEEE(context.Action);
        if (device == nullptr) {
            session.Fail(
                CLI_EXIT_USAGE,
                QStringLiteral("The unit %1 has no device with NWK %2.").arg(unit->Mac, context.Action));
            return false;
        }
        address = device->Address;
        node = context.Action;
    }

    UnitConfigHandlerClass& handler = session.Handler();
    RadioPayloadsClass& radio = handler.Radio();
    bool tableSeen = false;
    // Connected before anything is sent, so a table that arrives during the write is not missed.
    // The lambda holds a reference to the local tableSeen, so the connection must be cut before
    // this function returns.
    const QMetaObject::Connection seen =
        QObject::connect(&radio, table.Changed, [&tableSeen, unit](const QString& mac) {
            if (mac == unit->Mac)
                tableSeen = true;
        });
    const quint16 commandKey = table.CommandKey;
    // SendWrites receives 1 when the post was queued and -1 when it was refused.
    bool ok = session.SendWrites(
        [&handler, commandKey, address] { return handler.PostKeyString(commandKey, address) ? 1 : -1; });
    if (ok) {
        (radio.*table.Start)(node);
        session.SetNoAnswerText(
            QStringLiteral("The unit %1 stopped answering the table polls.").arg(unit->Mac));
        // The poller stops after five polls in a row brought nothing. A unit hands over what its
        // radio gathered and then answers empty, so an empty answer after a table ends it sooner.
        const quint16 replyKey = table.ReplyKey;
        // The wait ends when the poller's countdown runs out, or when this unit's table has
        // arrived and the reply key's latest entry is empty.
        ok = session.WaitUntil([&] {
            return (radio.*table.Poll)().Countdown <= 0 ||
                   (tableSeen && session.LastEntryLength(replyKey) == 0);
        });
    }
    // Cut on both the success and failure paths, since the lambda refers to tableSeen on this
    // stack frame.
    QObject::disconnect(seen);
    return ok;
}

} // namespace

// Shared preparation for the commands that take only the MAC. Any extra word is a usage error that
// names the command.
bool PrepareNoArguments(CliContext& context) {
    if (!context.Args.isEmpty()) {
        context.UsageError = context.Options->Command + QStringLiteral(" takes no arguments after the MAC");
        return false;
    }
    return true;
}

// ---- status views ------------------------------------------------------------------------------

bool ExecuteEventLog(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    UnitConfigHandlerClass& handler = session.Handler();
    // Emptied first so the table holds only the entries this read brings in.
    unit->EventLog.clear();
    if (!session.ReadList(KeyIds::KEY_EVENT_LOG_PAGE,
                          [&handler] { return handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, 0); }))
        return false;
    QList<QStringList> rows;
    // One row per stored entry, in the order the unit's list holds them.
    for (const QString& entry : unit->EventLog)
        rows.append(EventLogRowTexts(entry));
    context.Output = Table(EventLogColumns(), rows);
    return true;
}

// Starts the handler's debug download through ReadList with the chunk key. The file name and size
// come from the finish signal if it fires, and from the download object otherwise.
bool ExecuteDebugLog(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    DebugDownloadClass& download = session.Handler().DebugDownload();
    QString fileName;
    // Stays -1 unless the finish signal arrives, in which case it is replaced.
    qint64 bytes = -1;
    const QMetaObject::Connection finished =
        QObject::connect(&download, &DebugDownloadClass::debugDownloadFinished,
                         [&fileName, &bytes](const QString&, const QString& file, qint64 saved) {
                             fileName = file;
                             bytes = saved;
                         });
    // The starter always reports success. A failure shows up only in ReadList's own waiting.
    const bool ok = session.ReadList(KeyIds::KEY_DEBUG_LOG_CHUNK, [&download, unit] {
        download.StartDebugDownload(*unit);
        return true;
    });
    // Cut before any return, because the lambda writes into fileName and bytes on this frame.
    QObject::disconnect(finished);
    if (!ok)
        return false;
    if (fileName.isEmpty()) {
        // The last chunk was too short to say whether more would follow.
        fileName = DebugDownloadClass::DebugFileName(unit->Mac);
        bytes = download.DebugBytesSaved();
    }
    // The name is resolved against the work folder. An absolute name is kept as it is by
    // QDir::absoluteFilePath.
    const QString path = QDir(session.Main().WorkFolder()).absoluteFilePath(fileName);
    context.Output =
        Table({QStringLiteral("File"), QStringLiteral("Bytes")}, {{path, QString::number(bytes)}});
    return true;
}

// Needs exactly one word, "ip" or "gprs", matched case-sensitively. The word goes into Action for
// ExecuteSockets.
bool PrepareSockets(CliContext& context) {
    if (context.Args.size() != 1 ||
        (context.Args.first() != QLatin1String("ip") && context.Args.first() != QLatin1String("gprs"))) {
        context.UsageError = QStringLiteral("sockets needs ip or gprs");
        return false;
    }
    context.Action = context.Args.first();
    return true;
}

bool ExecuteSockets(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    // The socket views show the value that came with the "Logs" menu.
    if (unit == nullptr || !session.ReadGroup(KeyIds::GROUP_LOGS))
        return false;
    const bool ip = context.Action == QLatin1String("ip");
    // A missing key decodes an empty value, which presumably gives an empty table rather than an
    // error.
    const KeyObjectClass* key = unit->FindKey(ip ? KeyIds::KEY_IP_SOCKETS : KeyIds::KEY_GPRS_SOCKETS);
    const QByteArray value = key != nullptr ? key->Data : QByteArray();
    const QList<SocketRecord> records = ip ? DecodeIpSockets(value) : DecodeGprsSockets(value);
    QList<QStringList> rows;
    // Rows are numbered from 1, so the first record is row 1.
    for (qsizetype i = 0; i < records.size(); ++i)
        rows.append(SocketRowTexts(records[i], static_cast<int>(i + 1)));
    context.Output = Table(SocketColumns(), rows);
    return true;
}

// Rows are not read from the unit afterwards: they are gathered from arpRowAdded while ReadList
// pages through the table, keeping only signals for this unit's MAC.
bool ExecuteArp(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    UnitConfigHandlerClass& handler = session.Handler();
    QList<QStringList> rows;
    const QString mac = unit->Mac;
    const QMetaObject::Connection added =
        QObject::connect(&handler.Radio(), &RadioPayloadsClass::arpRowAdded,
                         [&rows, mac](const QString& from, const ArpRow& row) {
                             if (from == mac)
                                 rows.append(ArpRowTexts(row));
                         });
    const bool ok = session.ReadList(KeyIds::KEY_ARP_TABLE_PAGE, [&handler] {
        return handler.RequestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, 0);
    });
    // Cut before returning, since the lambda appends to the local rows.
    QObject::disconnect(added);
    if (!ok)
        return false;
    context.Output = Table(ArpColumns(), rows);
    return true;
}

// ---- radio lists -------------------------------------------------------------------------------

bool ExecuteDevices(CliContext& context) {
    // The device list is read fresh on every call and rendered from the unit's stored devices.
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr || !ReadDevices(session))
        return false;
    context.Output = Table(DeviceColumns(), DeviceRows(*unit));
    return true;
}

// Reads every zone page, then renders the zones stored on the unit.
bool ExecuteZones(CliContext& context) {
    CliSession& session = *context.Session;
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    UnitConfigHandlerClass& handler = session.Handler();
    if (!session.ReadList(KeyIds::KEY_ZONES_PAGE,
                          [&handler] { return handler.RequestShortKey(KeyIds::KEY_ZONES_PAGE, 0); }))
        return false;
    context.Output = Table(ZoneColumns(), ZoneRows(*unit));
    return true;
}

// No word means "ALL", and one word is upper-cased, so "1a2b" becomes "1A2B". "GATEWAY" skips
// ParseNodeSelection. Any other text must pass it, though only the upper-cased text is kept in
// Action.
bool PrepareRadioNode(CliContext& context) {
    const QString usage =
        context.Options->Command + QStringLiteral(" takes all, gateway or a device's NWK (four "
                                                  "hexadecimal digits)");
    if (context.Args.size() > 1) {
        context.UsageError = usage;
        return false;
    }
    const QString node = context.Args.isEmpty() ? QStringLiteral("ALL") : context.Args.first().toUpper();
    NodeSelection selection;
    if (node != QLatin1String("GATEWAY") && !ParseNodeSelection(node, selection)) {
        context.UsageError = usage;
        return false;
    }
    context.Action = node;
    return true;
}

// The radio's neighbor tables, collected by ReadRadioTable and rendered from the unit.
bool ExecuteNeighbors(CliContext& context) {
    const RadioTable table{KeyIds::KEY_GET_NEIGHBORS, KeyIds::KEY_NEIGHBORS,
                           &RadioPayloadsClass::StartRequestingNeighbors, &RadioPayloadsClass::NeighborsPoll,
                           &RadioPayloadsClass::neighborsChanged};
    UnitInfoClass* unit = nullptr;
    if (!ReadRadioTable(context, table, unit))
        return false;
    context.Output = Table(NeighborColumns(), NeighborRows(*unit));
    return true;
}

// The same steps as ExecuteNeighbors, with the route keys, poller and signal.
bool ExecuteRoutes(CliContext& context) {
    const RadioTable table{KeyIds::KEY_GET_ROUTES, KeyIds::KEY_ROUTES,
                           &RadioPayloadsClass::StartRequestingRoutes, &RadioPayloadsClass::RoutesPoll,
                           &RadioPayloadsClass::routesChanged};
    UnitInfoClass* unit = nullptr;
    if (!ReadRadioTable(context, table, unit))
        return false;
    context.Output = Table(RouteColumns(), RouteRows(*unit));
    return true;
}
