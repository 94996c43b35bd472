#include "core/protocol/ConfigResponseParser.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/KeyEntryReader.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/SaveDebugData.h"
#include "core/unit/UnitInfoClass.h"

#include <exception>

namespace {

// Key 4099 has the "Set To Default" button of the Contact ID keys; it must exist wherever the
// first Contact ID key (4608) is shown.

// Event-log page: more flag, next position (2 bytes), log bytes. Entry: 9 fixed bytes, the ninth
// giving how many bytes follow.
constexpr int EVENT_LOG_PAGE_HEADER = 3;
constexpr int EVENT_LOG_ENTRY_FIXED = 9;

// A discovery reply is parsed hundreds of thousands of times a second in a busy scan; the log
// texts are only built while the debug log is being written.
bool LogActive() {
    return DebugLog::instance().countdown() > 0;
}

// The value bytes as a big-endian number when there are 1 to 4 of them; 0 for any other length.
qint32 BigEndianNumber(const QByteArray& value) {
    if (value.isEmpty() || value.size() > 4)
        return 0;
    quint32 number = 0;
    for (const char byte : value)
        number = (number << 8) | static_cast<quint8>(byte);
    return static_cast<qint32>(number);
}

} // namespace

void ConfigResponseParser::ParseConfig(const QByteArray& packet, const QString& senderIp, int socketType) {
    try {
        WriteLog(QStringLiteral("Parse Config from IP: ") + senderIp + QStringLiteral(". SocketType: ") +
                 QString::number(socketType));

        // Only a packet that passed every envelope check makes or updates a unit record: a flood of
        // broken or made-up datagrams must not fill the unit list.
        if (packet.isEmpty() || static_cast<quint8>(packet.front()) != CONFIG_START_BYTE ||
            ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()) != 1 ||
            static_cast<quint8>(packet.back()) != CONFIG_END_BYTE) {
            WriteLog(QStringLiteral("VerifyConfigPacketChecksum(): FAIL"));
            return;
        }
        if (ConfigEnvelopeClass::DecryptConfigPayload(packet) != 1) {
            WriteLog(QStringLiteral("DecryptConfigPayload(): FAIL"));
            return;
        }
        UnitInfoClass* unit = Handler.FindOrCreateUnit(ConfigEnvelopeClass::PacketMacText(packet), senderIp);
        if (unit == nullptr)
            return;
        unit->SocketType = static_cast<uint8_t>(socketType);

        switch (ConfigEnvelopeClass::PacketType(packet)) {
        case CONFIG_WRITE_ACK: {
            const quint64 generation = Handler.UnitsGeneration();
            Handler.PurgeRestoreItems();
            if (Handler.UnitsGeneration() == generation)
                Handler.KeyChangeAcknowledged(*unit);
            if (Handler.UnitsGeneration() == generation)
                Q_EMIT Handler.writeAcknowledged(unit);
            break;
        }
        case FIRMWARE_RESPONSE:
            if (Handler.IsCurrent(unit))
                Q_EMIT Handler.firmwareResponse(packet);
            break;
        case CONFIG_RESPONSE:
            ParseConfigResponse(*unit, packet);
            break;
        default:
            WriteLog(QStringLiteral("Unknown Config Response"));
            break;
        }
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("ParseConfig Error"));
    } catch (...) {
        WriteLog(QStringLiteral("ParseConfig Error"));
    }
}

void ConfigResponseParser::ParseConfigResponse(UnitInfoClass& unit, const QByteArray& packet) {
    // The envelope checks passed, so the packet holds exactly N + 22 bytes and the entries lie
    // between the type byte and the payload checksum at N + 15.
    const int payloadLength = ConfigEnvelopeClass::PayloadLength(packet);
    WriteLog(QStringLiteral("Config Response. PayloadLength: ") + QString::number(payloadLength));

    // Parsers send requests and views react to signals while the walk goes on; should any of that
    // clear the unit list, the record is gone and the walk must not touch it again.
    const quint64 generation = Handler.UnitsGeneration();
    auto unitGone = [&]() { return Handler.UnitsGeneration() != generation; };
    const bool current = Handler.IsCurrent(&unit);
    bool special = false;
    int pageResult = 0;
    int backupResult = 0;
    KeyEntryReader entries = KeyEntryReader::OfPacket(packet);
    KeyEntryView entry;
    while (entries.Next(entry)) {
        const quint16 keyId = entry.Id;
        if (current && UnitConfigHandlerClass::IsListKey(keyId)) {
            Handler.ListPageArrived(keyId, entry.Value.size());
            const quint64 requestsBefore = Handler.PageRequestCount();
            const bool handled = ParseSpecialEntry(unit, keyId, entry.Value, pageResult);
            special = special || handled;
            if (unitGone())
                return;
            const bool nextRequested = Handler.PageRequestCount() != requestsBefore;
            // A parser that asked for a next page the paging rule refused has come to the end of its
            // list after all: a backup waiting for the list takes what arrived and moves on.
            if (!nextRequested && pageResult >= RadioPayloadsClass::NEXT_PAGE_REQUESTED) {
                pageResult = Handler.CheckBackupList(keyId);
                if (unitGone())
                    return;
            }
            Handler.ListPageParsed(unit, keyId, nextRequested);
        } else if (current && ParseSpecialEntry(unit, keyId, entry.Value, pageResult)) {
            special = true;
        } else {
            ParseKey(unit, keyId, entry.Value, static_cast<int>(entry.Position));
        }
        if (unitGone())
            return;

        if (pageResult == 0 && backupResult == 0 && Handler.BackupRunning()) {
            const int group = BackupGroupOfKey(keyId);
            if (group >= 0)
                backupResult = Handler.CheckBackupList(group);
        }
    }
    if (entries.Overran())
        WriteLog(QStringLiteral("Key entry runs past the payload. Walk ended. KeyPos: ") +
                 QString::number(entries.Position()) + QStringLiteral(". PayloadLength: ") +
                 QString::number(payloadLength));

    // A device or zone parser that asked for its next page keeps the backup waiting for it.
    if (pageResult < RadioPayloadsClass::NEXT_PAGE_REQUESTED)
        Handler.RequestNextBackupItem();
    if (unitGone())
        return;

    try {
        Q_EMIT Handler.unitListChanged(&unit);
    } catch (...) {
        WriteLog(QStringLiteral("Unable to update unitlist"));
    }
    // Radio and log replies refresh their own views; reprinting the settings would only flicker.
    if (!special && !unitGone() && Handler.IsCurrent(&unit)) {
        try {
            Q_EMIT Handler.settingsChanged();
        } catch (...) {
            WriteLog(QStringLiteral("Unable to update settingslist"));
        }
    }
}

bool ConfigResponseParser::ParseSpecialEntry(UnitInfoClass& unit, int keyId, const QByteArray& value,
                                             int& pageResult) {
    RadioPayloadsClass& radio = Handler.Radio();
    const int length = static_cast<int>(value.size());
    switch (keyId) {
    case KeyIds::KEY_DEBUG_LOG_CHUNK:
        Handler.DebugDownload().SaveDebugData(unit, length, value);
        return true;
    case KeyIds::KEY_EVENT_LOG_PAGE:
        CollectEventLog(unit, value);
        return true;
    case KeyIds::KEY_IEEE_UNITS_PAGE:
        pageResult = radio.ParseIEEEUnits(unit, length, value);
        return true;
    case KeyIds::KEY_NEIGHBORS:
        radio.ParseNeighbors(unit, length, value);
        return true;
    case KeyIds::KEY_ROUTES:
        radio.ParseRoutes(unit, length, value);
        return true;
    case KeyIds::KEY_TEST_RESULTS:
        radio.ParseTestResults(unit, length, value);
        return true;
    case KeyIds::KEY_ZONES_PAGE:
        pageResult = radio.ParseZones(unit, length, value);
        return true;
    case KeyIds::KEY_ARP_TABLE_PAGE:
        radio.ParseArpTable(unit, length, value);
        return true;
    default:
        return false;
    }
}

void ConfigResponseParser::ParseKey(UnitInfoClass& unit, int keyId, const QByteArray& value,
                                    int entryPosition) {
    if (LogActive())
        WriteLog(QStringLiteral("Parse Key: ") + QString::number(keyId) + QStringLiteral(". DataLength: ") +
                 QString::number(value.size()) + QStringLiteral(". KeyPos: ") +
                 QString::number(entryPosition));

    if (keyId == KeyIds::KEY_INPUT_ADDRESS) {
        const QString address = QString::fromLatin1(value);
        Handler.SetCurrentInput(&unit, unit.FindOrAddInput(address));
        WriteLog(QStringLiteral("New LastParsedInput: ") + address);
        return;
    }
    if (keyId >= KeyIds::KEY_INPUT_DESCRIPTION && keyId <= KeyIds::KEY_INPUT_LAST) {
        ParseInputKey(keyId, value, unit);
        return;
    }

    const uint16_t slot = FindKeyIndex(keyId);
    if (slot == KEY_NOT_FOUND)
        return;
    const KeyDefinition& definition = KeyDefinitionAt(slot);
    switch (KeyBaseKindOf(definition.Type)) {
    case KEY_KIND_YESNO:
        unit.SetKeyValue(keyId, value.isEmpty() ? 0 : static_cast<quint8>(value.at(0)));
        break;
    case KEY_KIND_CHOICE:
    case KEY_KIND_DURATION:
    case KEY_KIND_NUMBER:
    case KEY_KIND_COUNT_ACTION:
    case KEY_KIND_SIGNAL_LEVEL:
    case KEY_KIND_NUMBER_SUGGEST:
        unit.SetKeyValue(keyId, BigEndianNumber(value));
        break;
    case KEY_KIND_TEXT:
    case KEY_KIND_TEXT_SUGGEST:
    case KEY_KIND_ACTION:
        if (keyId == KeyIds::KEY_CONTACT_ID_CODES_FIRST)
            unit.SetKeyData(KeyIds::KEY_CONTACT_ID_DEFAULTS, QByteArray());
        unit.SetKeyData(keyId, value);
        break;
    case KEY_KIND_IPV4:
    case KEY_KIND_TEXTLINES:
        unit.SetKeyData(keyId, value);
        break;
    default:
        WriteLog(QStringLiteral("Unknown KEY-component. Key: ") + QString::number(keyId) +
                 QStringLiteral(". Text: ") + definition.Label + QStringLiteral(". ComponentType: ") +
                 QString::number(definition.Type));
        break;
    }
}

void ConfigResponseParser::ParseInputKey(int keyId, const QByteArray& value, UnitInfoClass& unit) {
    // The current input is the one the last key 150 named. It belongs to one unit: input keys of
    // another unit's reply must not land in it.
    InputObjectClass* input = Handler.CurrentInput();
    if (input == nullptr || Handler.CurrentInputUnit() != &unit)
        return;
    if (keyId == 151) {
        input->Text = QString::fromLatin1(value);
        return;
    }
    if (keyId == 159) {
        if (value.size() >= 2)
            input->Info = InputInfoText(value);
        return;
    }
    if (keyId == 158) {
        if (value.size() >= 2)
            input->Analog = (static_cast<quint8>(value.at(0)) << 8) | static_cast<quint8>(value.at(1));
        return;
    }
    // A field the unit sent no byte for keeps what it had.
    if (value.isEmpty())
        return;
    const int firstByte = static_cast<quint8>(value.at(0));
    switch (keyId) {
    case 152:
        input->Type = firstByte;
        break;
    case 153:
        input->Balance = firstByte;
        break;
    case 154:
        input->MaxTemp = firstByte;
        break;
    case 155:
        input->MinTemp = firstByte;
        break;
    case 156:
        input->Delay = firstByte;
        break;
    case 157:
        input->Status = firstByte;
        break;
    default:
        break; // 160-169 carry nothing the inputs keep
    }
}

QString ConfigResponseParser::InputInfoText(const QByteArray& value) {
    // Read as one 16-bit number. Writing the high byte times 256 and the low byte as two decimal
    // texts side by side would make different values look alike (0x0A02 and 0x0A0A give "25602"
    // and "256010", 0x0100 + 25 and 0x0A00 + 2 are hard to tell apart), so it is not done.
    if (value.size() < 2)
        return QString();
    const int number = (static_cast<quint8>(value.at(0)) << 8) | static_cast<quint8>(value.at(1));
    return QString::number(number);
}

void ConfigResponseParser::CollectEventLog(UnitInfoClass& unit, const QByteArray& value) {
    // A page too short for its own header carries neither log bytes nor the way on.
    if (value.size() < EVENT_LOG_PAGE_HEADER) {
        WriteLog(QStringLiteral("Event log page too short. Length: ") + QString::number(value.size()));
        return;
    }
    ByteReader page(value);
    const bool more = page.readU8() == 1;
    const quint16 next = page.readU16BE();
    QByteArray& collected = Handler.EventLogAccumulator();
    collected.append(page.readBytes(page.remaining()));
    WriteLog(QStringLiteral("Stored ") + QString::number(collected.size()) + QStringLiteral(" bytes of log"));

    // When the next page may not be asked for (the list was stopped), what arrived is shown.
    if (more && Handler.RequestShortKey(KeyIds::KEY_EVENT_LOG_PAGE, next))
        return;
    SplitEventLog(unit);
    collected.clear();
    Q_EMIT Handler.eventLogReady();
}

void ConfigResponseParser::SplitEventLog(UnitInfoClass& unit) {
    const QByteArray& collected = Handler.EventLogAccumulator();
    const qsizetype total = collected.size();
    // p is 1-based, as the log lines show it.
    qsizetype p = 1;
    while (p <= total) {
        const qsizetype left = total - p + 1;
        if (left < EVENT_LOG_ENTRY_FIXED) {
            ++p;
            continue;
        }
        const qsizetype entryLength = static_cast<quint8>(collected.at(p - 1 + 8)) + EVENT_LOG_ENTRY_FIXED;
        WriteLog(QStringLiteral("Offset: ") + QString::number(p) + QStringLiteral(". LogPostLength: ") +
                 QString::number(entryLength) + QStringLiteral(". Total Logs: ") +
                 QString::number(unit.EventLog.size()));
        // The last entry may be cut short by the end of the log; what there is of it is kept.
        const QByteArray entry = collected.mid(p - 1, entryLength);
        WriteLog(QStringLiteral("LogPost Length: ") + QString::number(entry.size()));
        unit.EventLog.append(QString::fromLatin1(entry));
        p += entryLength;
    }
}

int ConfigResponseParser::BackupGroupOfKey(int keyId) {
    struct Range {
        int First;
        int Last;
        int Group;
    };
    static constexpr Range RANGES[] = {
        {1, 19, 0xF000}, {20, 39, 0xF001},   {40, 69, 0xF002},   {100, 149, 0xF004},   {150, 150, 0xF005},
        {151, 169, 150}, {180, 199, 0xF007}, {220, 300, 0xF009}, {4096, 8192, 0xF010},
    };
    for (const Range& range : RANGES)
        if (keyId >= range.First && keyId <= range.Last)
            return range.Group;
    return -1;
}
