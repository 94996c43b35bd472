/*
 * Parses the radio pages a unit sends (zones, neighbors, routes, test results and the ARP table)
 * into the unit's objects and signals, and runs the polls that ask for neighbors, routes and test
 * results. Each parser cuts the received bytes to the entry's stated length with
 * RadioPayloadWindow and reads records through a ByteReader, stopping at the first record that
 * would run past the end. Zones and the ARP table ask for their next page by position through
 * requestShortKey; a finished zone list hands over to BackupStep. Each Tick counts the polls down
 * and sends requestKeyString when one runs out.
 */
#include "core/radio/RadioPayloadsClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/radio/ParseZoneElement.h"
#include "core/radio/RadioPayloadWindow.h"
#include "core/radio/RadioTexts.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QLatin1Char>
#include <QTime>

namespace {

// Upper-case hexadecimal, zero-padded to the given width: Hex(0x1F, 4) gives "001F".
QString Hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

void LogRunsPast(const char* parser, qsizetype offset) {
    WriteLog(QLatin1String(parser) + QStringLiteral(". Record runs past the end of the payload. Offset: ") +
             QString::number(offset));
}

} // namespace

int RadioPayloadsClass::BackupStepResult(UnitInfoClass& unit, quint16 key) {
    // With no BackupStep set, a finished list gives 0.
    return BackupStep ? BackupStep(unit, key) : 0;
}

// ---- Zones -----------------------------------------------------------------------------------

int RadioPayloadsClass::ParseZones(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    WriteLog(QStringLiteral("ParseZones. KeyLen: ") + QString::number(length) +
             QStringLiteral(". First Pos: ") + QString::number(RadioPayloadFirstPos(payload)));
    // An empty page ends the zone list and moves on to the next backup step.
    if (payload.isEmpty())
        return BackupStepResult(unit, KeyIds::KEY_ZONES_PAGE);

    const int firstPos = RadioPayloadFirstPos(payload);
    // After asking for a position, only a page that starts there continues the list: a unit that
    // answers every request from its first zone is thus never asked twice.
    const bool continuesPaging = NextZonePos < 0 || firstPos == NextZonePos;
    // Cleared at once, so only this page can set a new expected position: after asking for 11, a
    // page starting at 1 gives continuesPaging false and no further request.
    NextZonePos = -1;
    int lastPos = -1;
    ByteReader reader(payload);
    do {
        const qsizetype start = reader.position();
        // The record head is position (2 bytes), zone ID (1) and elements length (2), 5 bytes.
        if (reader.remaining() < 5) {
            LogRunsPast("ParseZones", start);
            break;
        }
        const quint16 pos = reader.readU16BE();
        lastPos = pos;
        const quint8 zoneId = reader.readU8();
        const quint16 elementsLength = reader.readU16BE();
        WriteLog(QStringLiteral("Zone received. Pos: ") + QString::number(pos) + QStringLiteral(". ID: ") +
                 QString::number(zoneId) + QStringLiteral(". Length: ") + QString::number(elementsLength));
        ZoneObjectClass* zone = unit.FindOrAddZone(zoneId);

        // Elements: type, length n, n bytes. They may not leave their record nor the payload.
        const qsizetype elementsStart = reader.position();
        const bool whole = reader.canRead(elementsLength);
        // A stated length longer than what remains is cut to the rest of the payload; the elements
        // are still parsed, and the loop then stops.
        ByteReader elements = reader.subReader(whole ? elementsLength : reader.remaining());
        while (!elements.atEnd()) {
            // The byte after the type is the element's length; an element needs its 2 head bytes
            // plus that many data bytes, else the rest of the record is skipped.
            if (!elements.canRead(2) || !elements.canRead(2 + elements.peekU8(1))) {
                WriteLog(QStringLiteral("ParseZones. Zone element runs past its record. ZoneID: ") +
                         QString::number(zoneId) + QStringLiteral(". Offset: ") +
                         QString::number(elementsStart + elements.position()));
                break;
            }
            const int type = elements.readU8();
            const int n = elements.readU8();
            ParseZoneElement(*zone, type, n, elements.readBytes(n));
        }
        // Sent for each zone record, even when its elements stopped early.
        Q_EMIT zonesChanged(unit.Mac, zoneId);

        if (!whole) {
            LogRunsPast("ParseZones", start);
            break;
        }
    } while (reader.remaining() > 5);
    // The next page is asked for only when this page continued the paging, its last position is
    // above 0, not below its first and not 0xFFFF. A page from 1 whose last zone is at 10 sets
    // NextZonePos to 11 and asks for 11.
    if (continuesPaging && lastPos > 0 && lastPos >= firstPos && lastPos < 0xFFFF) {
        NextZonePos = lastPos + 1;
        Q_EMIT requestShortKey(KeyIds::KEY_ZONES_PAGE, static_cast<quint16>(NextZonePos));
        return NEXT_PAGE_REQUESTED;
    }
    return BackupStepResult(unit, KeyIds::KEY_ZONES_PAGE);
}

// ---- Neighbors and routes --------------------------------------------------------------------

void RadioPayloadsClass::ParseNeighbors(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    WriteLog(QStringLiteral("ParseNeighbors. KeyLen: ") + QString::number(length));
    if (payload.isEmpty()) {
        WriteLog(QStringLiteral("NO NEIGHBORS"));
        return;
    }
    // Any answer resets the retry count, so the poll keeps going while pages keep coming.
    Neighbors.Retries = 0;

    ByteReader reader(payload);
    do {
        const qsizetype start = reader.position();
        if (reader.remaining() < NEIGHBOR_RECORD_SIZE) {
            LogRunsPast("ParseNeighbors", start);
            break;
        }
        const quint16 owner = reader.readU16BE();
        const quint16 neighbor = reader.readU16BE();
        const QString extID = IeeeSpacedText(reader.readView(8));
        const quint8 rxLqi = reader.readU8();
        const quint8 depth = reader.readU8();
        const quint8 type = reader.readU8();
        const quint8 age = reader.readU8();
        WriteLog(QStringLiteral("Neighbor received. OwnerNWK: 0x") + Hex(owner, 4) +
                 QStringLiteral(". NeighborNWK: 0x") + Hex(neighbor, 4) + QStringLiteral(". rxLqi: ") +
                 QString::number(rxLqi) + QStringLiteral(". depth: ") + QString::number(depth) +
                 QStringLiteral(". type: 0x") + Hex(type, 2) + QStringLiteral(". age: ") +
                 QString::number(age) + QStringLiteral(". extID: ") + extID);
        // The entry for the owner and neighbor pair takes every field and a new received time.
        NeighborObjectClass* entry = unit.FindOrAddNeighbor(owner, neighbor);
        entry->extID = extID;
        entry->rxLqi = rxLqi;
        entry->depth = depth;
        entry->type = type;
        entry->age = age;
        entry->ReceivedTime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    } while (reader.position() < payload.size() - 5);
    Q_EMIT neighborsChanged(unit.Mac);
}

void RadioPayloadsClass::ParseRoutes(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    WriteLog(QStringLiteral("ParseRoutes. KeyLen: ") + QString::number(length));
    if (payload.isEmpty()) {
        WriteLog(QStringLiteral("NO ROUTES"));
        return;
    }
    Routes.Retries = 0;

    ByteReader reader(payload);
    do {
        const qsizetype start = reader.position();
        if (reader.remaining() < ROUTE_RECORD_SIZE) {
            LogRunsPast("ParseRoutes", start);
            break;
        }
        const quint16 owner = reader.readU16BE();
        const quint16 dest = reader.readU16BE();
        const quint16 hop = reader.readU16BE();
        const quint8 status = reader.readU8();
        WriteLog(QStringLiteral("Route received. OwnerNWK: 0x") + Hex(owner, 4) +
                 QStringLiteral(". DestNWK: 0x") + Hex(dest, 4) + QStringLiteral(". HopNWK: 0x") +
                 Hex(hop, 4) + QStringLiteral(". status: 0x") + Hex(status, 2));
        // Routes are keyed by owner, destination and hop; only the status is stored on the entry.
        unit.FindOrAddRoute(owner, dest, hop)->status = status;
    } while (reader.position() < payload.size() - 5);
    Q_EMIT routesChanged(unit.Mac);
}

// ---- Radio test results ----------------------------------------------------------------------

void RadioPayloadsClass::ParseTestResults(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    if (payload.size() < TEST_RESULT_RECORD_SIZE) {
        // Not an answer: the poll goes on as if nothing had come.
        WriteLog(QStringLiteral("ParseTestResults. Record shorter than 8 bytes. Length: ") +
                 QString::number(payload.size()));
        return;
    }
    ByteReader reader(payload);
    RadioTestResult result;
    result.TestTimer = reader.readU16BE();
    result.TestCount = reader.readU16BE();
    result.TestUnitNWK = reader.readU16BE();
    result.TestResults = reader.readU16BE();
    WriteLog(QStringLiteral("TestResults received. TestTimer: ") + QString::number(result.TestTimer) +
             QStringLiteral(". TestCount: ") + QString::number(result.TestCount) +
             QStringLiteral(". TestUnitNWK: ") + QString::number(result.TestUnitNWK) +
             QStringLiteral(". TestResults: ") + QString::number(result.TestResults));
    // TestTimer 0 ends the poll: Tick skips a Countdown of 0. Any other value resets Retries so
    // the poll runs on.
    if (result.TestTimer == 0)
        TestResults.Countdown = 0; // the test is over: nothing more to ask for
    else
        TestResults.Retries = 0;
    Q_EMIT testResultReceived(unit.Mac, result);
}

// ---- ARP table -------------------------------------------------------------------------------

void RadioPayloadsClass::ParseArpTable(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    WriteLog(QStringLiteral("ParseArpTable. KeyLen: ") + QString::number(length) +
             QStringLiteral(". First Pos: ") + QString::number(RadioPayloadFirstPos(payload)));
    if (payload.isEmpty())
        return;

    // The ARP table uses neither the page's first position nor BackupStep; an empty page or an
    // unreadable row simply ends it.
    int lastPos = -1;
    ByteReader reader(payload);
    do {
        const qsizetype start = reader.position();
        const std::optional<ArpRow> row = ReadArpRow(reader);
        if (!row) {
            LogRunsPast("ParseArpTable", start);
            break;
        }
        lastPos = row->Pos;
        Q_EMIT arpRowAdded(unit.Mac, *row);
    } while (reader.position() < payload.size() - 5);

    // Position 0xFFFF has no successor: asking for 0 would start the table over, for ever.
    if (lastPos > 0 && lastPos < 0xFFFF)
        Q_EMIT requestShortKey(KeyIds::KEY_ARP_TABLE_PAGE, static_cast<quint16>(lastPos + 1));
}

// ---- Polling ---------------------------------------------------------------------------------

void RadioPayloadsClass::StartRequestingNeighbors(const QString& node) {
    WriteLog(QStringLiteral("Start requesting Neighbors"));
    // Earlier neighbors of node are removed first; when CurrentUnit is unset or gives no unit,
    // nothing is removed.
    if (UnitInfoClass* unit = CurrentUnit ? CurrentUnit() : nullptr)
        unit->DeleteNeighbors(node);
    // Retries start at 0 and the first request goes out once Tick has run POLL_START_COUNTDOWN
    // down.
    Neighbors = {POLL_START_COUNTDOWN, 0};
}

void RadioPayloadsClass::StartRequestingRoutes(const QString& node) {
    WriteLog(QStringLiteral("Start requesting Routes"));
    if (UnitInfoClass* unit = CurrentUnit ? CurrentUnit() : nullptr)
        unit->DeleteRoutes(node);
    Routes = {POLL_START_COUNTDOWN, 0};
}

void RadioPayloadsClass::StartRequestingTestResults() {
    WriteLog(QStringLiteral("Start requesting test results"));
    TestResults = {POLL_START_COUNTDOWN, 0};
}

void RadioPayloadsClass::TickTablePoll(PollState& poll, quint16 key, bool isNeighbors) {
    // A Countdown of 0 or less means the poll is stopped. Each call takes one off; at 0 the retry
    // count rises and, while below TABLE_POLL_STOP, a request goes out and the countdown restarts
    // at TABLE_POLL_INTERVAL. At the stop Countdown stays 0, which ends the poll.
    if (poll.Countdown <= 0 || --poll.Countdown > 0)
        return;
    ++poll.Retries;
    if (poll.Retries >= TABLE_POLL_STOP)
        return; // five polls in a row went unanswered
    poll.Countdown = TABLE_POLL_INTERVAL;
    // The neighbors line carries no count; the routes line shows the retry number.
    WriteLog(isNeighbors ? QStringLiteral("Requesting Neighbors")
                         : QStringLiteral("Requesting Routes: ") + QString::number(poll.Retries));
    Q_EMIT requestKeyString(key, QString());
}

void RadioPayloadsClass::Tick() {
    // Both table polls tick before the test poll, whose early returns would otherwise skip them.
    TickTablePoll(Neighbors, KeyIds::KEY_NEIGHBORS, true);
    TickTablePoll(Routes, KeyIds::KEY_ROUTES, false);

    // The test result poll runs the same steps with its own interval and stop count.
    if (TestResults.Countdown <= 0 || --TestResults.Countdown > 0)
        return;
    ++TestResults.Retries;
    if (TestResults.Retries >= TEST_POLL_STOP)
        return;
    TestResults.Countdown = TEST_POLL_INTERVAL;
    WriteLog(QStringLiteral("Requesting Testresults: ") + QString::number(TestResults.Retries));
    Q_EMIT requestKeyString(KeyIds::KEY_TEST_RESULTS, QString());
}
