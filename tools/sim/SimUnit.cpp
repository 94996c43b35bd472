/*
 * Simulates one unit answering configuration packets, using a list of keys, its inputs, its logs
 * and an optional radio model. HandleRequest checks the envelope, the checksums, the target MAC
 * and the password, then sends reads to AnswerRead and writes to ApplyWrites. IgnoreReason and
 * ForAnotherUnit explain an empty result. Reads are answered entry by entry: groups, inputs, log
 * pages and radio pages first, then stored keys. The answers are packed into as few replies as fit
 * MaxReplyBytes. Writes go to commands, the radio, the logs, the selected input or a stored key,
 * and number keys keep their stored width.
 */
#include "sim/SimUnit.h"

#include "core/protocol/ByteWriter.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/KeyEntryReader.h"
#include "core/protocol/MacText.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"

#include <algorithm>

namespace {

// Header, type byte, payload checksum and footer around the entries of a reply.
constexpr int REPLY_OVERHEAD = CONFIG_ENVELOPE_OVERHEAD + 1 + CONFIG_PAYLOAD_CHECKSUM_SIZE;

// The discovery read: the six list keys, each once and empty, addressed to every unit.
bool IsDiscoveryRead(const QByteArray& target, const QList<QPair<quint16, qsizetype>>& entries) {
    // The target must be the broadcast address (all 0xFF), and there must be exactly as many
    // entries as discovery keys.
    if (target != QByteArray(MAC_BYTES, '\xFF') ||
        entries.size() != static_cast<qsizetype>(DISCOVERY_KEYS.size()))
        return false;
    // Each discovery key must appear exactly once with an empty value; with the count check, no
    // other entry can be present.
    return std::all_of(DISCOVERY_KEYS.begin(), DISCOVERY_KEYS.end(), [&](quint16 key) {
        return std::count_if(entries.begin(), entries.end(), [key](const auto& entry) {
                   return entry.first == key && entry.second == 0;
               }) == 1;
    });
}

// A number of 1 to 4 big-endian bytes; nullopt for any other length.
std::optional<quint32> BigEndianNumber(const QByteArray& value) {
    // For example, bytes 01 2C give 300. An empty or five-byte value gives nullopt, and the
    // callers then drop the write.
    if (value.isEmpty() || value.size() > 4)
        return std::nullopt;
    quint32 number = 0;
    for (const char byte : value)
        number = (number << 8) | static_cast<quint8>(byte);
    return number;
}

// Keeps the low width bytes, big-endian, and drops higher bits: 300 at width 1 gives 2C.
QByteArray NumberBytes(quint32 number, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i) {
        bytes[i] = static_cast<char>(number & 0xFF);
        number >>= 8;
    }
    return bytes;
}

// Width a unit reports a number key in when it has no value yet to copy the width from.
int DefaultNumberWidth(int baseKind) {
    switch (baseKind) {
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE:
        return 1;
    case KEY_KIND_COUNT_ACTION:
    case KEY_KIND_SIGNAL_LEVEL:
        return 4;
    default:
        return 2;
    }
}

// Values of these kinds are re-encoded as numbers at the stored width when written.
bool IsNumberKind(int baseKind) {
    return baseKind == KEY_KIND_YESNO || baseKind == KEY_KIND_CHOICE || baseKind == KEY_KIND_DURATION ||
           baseKind == KEY_KIND_NUMBER || baseKind == KEY_KIND_COUNT_ACTION ||
           baseKind == KEY_KIND_SIGNAL_LEVEL || baseKind == KEY_KIND_NUMBER_SUGGEST;
}

// Input addresses are compared as numbers when both are, so "001" (how a backup asks) finds "1".
bool SameInputAddress(const QString& a, const QString& b) {
    // "001" and "1" both convert to 1, so they match. "A1" fails toInt and matches only itself
    // exactly.
    if (a == b)
        return true;
    bool okA = false;
    bool okB = false;
    const int numberA = a.toInt(&okA);
    const int numberB = b.toInt(&okB);
    return okA && okB && numberA == numberB;
}

} // namespace

// The MAC starts as six zero bytes without going through SetMac, so key 5 is not set yet. The
// uptime counts from construction.
SimUnit::SimUnit() : MacBytes(MAC_BYTES, '\0'), StartedMs(QDateTime::currentMSecsSinceEpoch()) {}

QString SimUnit::MacText() const {
    return MacBytesToText(MacBytes);
}

// Any other length is ignored. The MAC is mirrored into key 5, so reads of that key report it.
void SimUnit::SetMac(const QByteArray& sixBytes) {
    if (sixBytes.size() != MAC_BYTES)
        return;
    MacBytes = sixBytes;
    SetKey(5, sixBytes);
}

// Reads the first two bytes of key 112 as a big-endian number: 01 02 gives 258. Gives 0 when the
// key is missing or shorter.
int SimUnit::ProductCode() const {
    const std::optional<QByteArray> info = KeyValue(112);
    if (!info || info->size() < 2)
        return 0;
    return (static_cast<quint8>(info->at(0)) << 8) | static_cast<quint8>(info->at(1));
}

QString SimUnit::ProductText() const {
    return QString::fromLatin1(KeyValue(105).value_or(QByteArray()));
}

QString SimUnit::Password() const {
    return QString::fromLatin1(KeyValue(100).value_or(QByteArray()));
}

void SimUnit::SetPassword(const QString& password) {
    SetKey(100, TextToLowBytes(password));
}

// A linear search; ids stay unique because SetKey replaces an existing entry rather than adding
// one.
int SimUnit::KeyIndex(quint16 id) const {
    for (int i = 0; i < KeyList.size(); ++i) {
        if (KeyList[i].Id == id)
            return i;
    }
    return -1;
}

bool SimUnit::HasKey(quint16 id) const {
    return KeyIndex(id) >= 0;
}

std::optional<QByteArray> SimUnit::KeyValue(quint16 id) const {
    const int index = KeyIndex(id);
    if (index < 0)
        return std::nullopt;
    // Goes through LiveValue, so computed keys report their current value rather than the stored
    // bytes.
    return LiveValue(KeyList[index]);
}

QByteArray SimUnit::LiveValue(const SimKey& key) const {
    switch (key.Id) {
    case 9: {
        // Formatting a local time is slow; the text only changes once a second.
        const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
        // The cache is updated inside a const method, so ClockSecond and ClockText have to be
        // mutable members.
        if (second != ClockSecond) {
            ClockSecond = second;
            ClockText = QDateTime::fromSecsSinceEpoch(second)
                            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                            .toLatin1();
        }
        return ClockText;
    }
    case 117:
        // The value set for key 117 plus whole seconds since then, in four bytes. Set to 100 and
        // read 5.9 s later, it gives 105.
        return NumberBytes(UptimeAtStart +
                               static_cast<quint32>((QDateTime::currentMSecsSinceEpoch() - StartedMs) / 1000),
                           4);
    default:
        break;
    }
    // Counts and tables that follow the radio network and the logs.
    if (key.Id >= 4096 && Radio) {
        if (std::optional<QByteArray> live = Radio->KeyValue(key.Id))
            return *live;
    }
    if (key.Id >= 220 && key.Id <= 300) {
        if (std::optional<QByteArray> live = Logs.KeyValue(key.Id))
            return *live;
    }
    return key.Value;
}

// Replacing in place keeps ids unique and keeps first-insertion order, which group answers follow.
void SimUnit::SetKey(quint16 id, const QByteArray& value) {
    const int index = KeyIndex(id);
    if (index >= 0)
        KeyList[index].Value = value;
    else
        KeyList.append(SimKey{id, value});
    if (id == 117) {
        // The uptime runs on from the value given.
        UptimeAtStart = BigEndianNumber(value).value_or(0);
        StartedMs = QDateTime::currentMSecsSinceEpoch();
    }
}

void SimUnit::RemoveKey(quint16 id) {
    const int index = KeyIndex(id);
    if (index >= 0)
        KeyList.removeAt(index);
}

SimInput* SimUnit::FindInput(const QString& address) {
    for (SimInput& input : Inputs) {
        if (SameInputAddress(input.Address, address))
            return &input;
    }
    return nullptr;
}

void SimUnit::MarkFactoryState() {
    // Captures the MAC, keys and inputs as they are at this moment.
    Factory = FactoryState{MacBytes, KeyList, Inputs};
}

QByteArray SimUnit::BuildReply(quint8 packetType, const QByteArray& body) {
    // Layout: start byte, MAC, eight zero bytes, payload length, type, body, payload checksum from
    // the type onward, a rising reply counter, whole-packet checksum, end byte. The result is
    // empty when the body is too big.
    const qsizetype payloadLength = 1 + body.size() + CONFIG_PAYLOAD_CHECKSUM_SIZE;
    if (payloadLength > CONFIG_MAX_PAYLOAD_LENGTH)
        return {};
    ByteWriter packet(payloadLength + CONFIG_ENVELOPE_OVERHEAD);
    packet.writeU8(CONFIG_START_BYTE);
    packet.writeBytes(MacBytes);
    packet.writeBytes(QByteArray(8, '\0'));
    packet.writeU16BE(static_cast<quint16>(payloadLength));
    packet.writeU8(packetType);
    packet.writeBytes(body);
    packet.writeU16BE(packet.sum16(CONFIG_TYPE_OFFSET, packet.size() - CONFIG_TYPE_OFFSET));
    packet.writeU16BE(++ReplyCounter);
    packet.writeU16BE(packet.sum16(0, packet.size()));
    packet.writeU8(CONFIG_END_BYTE);
    return packet.bytes();
}

bool SimUnit::ParseEntries(const QByteArray& packet, QList<Entry>& entries) {
    // Entries read before an overrun are still appended; the caller drops them all when this
    // returns false.
    KeyEntryReader reader = KeyEntryReader::OfPacket(packet);
    KeyEntryView entry;
    while (reader.Next(entry))
        entries.append(Entry{entry.Id, entry.Value});
    // An entry that claims more than the payload holds makes the whole request suspect: acting on
    // half of it could apply half a write.
    return !reader.Overran();
}

QList<QByteArray> SimUnit::HandleRequest(const QByteArray& packet) {
    // Reset on every call, so they describe only this request.
    IgnoreReason.clear();
    ForAnotherUnit = false;
    auto ignore = [this](const char* reason) {
        IgnoreReason = QLatin1String(reason);
        return QList<QByteArray>();
    };
    if (packet.size() < CONFIG_ENVELOPE_OVERHEAD + CONFIG_MIN_PAYLOAD_LENGTH ||
        static_cast<quint8>(packet.at(0)) != CONFIG_START_BYTE)
        return ignore("not a config packet");
    // The packet checksum is checked before the payload step, which has its own checksum check.
    if (ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()) != 1)
        return ignore("length or packet checksum wrong");
    if (ConfigEnvelopeClass::DecryptConfigPayload(packet) != 1)
        return ignore("payload checksum wrong");
    const QByteArray target = packet.mid(CONFIG_MAC_OFFSET, MAC_BYTES);
    // A broadcast reaches every unit. ForAnotherUnit lets the caller tell a packet for another
    // unit from a bad one.
    if (target != MacBytes && target != QByteArray(MAC_BYTES, '\xFF')) {
        ForAnotherUnit = true;
        return ignore("addressed to another unit");
    }

    QList<Entry> entries;
    if (!ParseEntries(packet, entries))
        return ignore("key entry runs past the payload");
    QString givenPassword;
    // A password is recognised only as the first entry. It is removed so it is not handled as a
    // read or a write.
    if (!entries.isEmpty() && entries.first().Id == KeyIds::KEY_PASSWORD)
        givenPassword = QString::fromLatin1(entries.takeFirst().Value);

    const int type = ConfigEnvelopeClass::PacketType(packet);
    if (type != CONFIG_READ && type != CONFIG_WRITE)
        return ignore("not a request");

    QList<QPair<quint16, qsizetype>> shape;
    for (const Entry& entry : entries)
        shape.append({entry.Id, entry.Value.size()});
    // Anyone on the LAN may see that a unit is there; everything else needs its password.
    const bool discovery = type == CONFIG_READ && IsDiscoveryRead(target, shape);
    const QString password = Password();
    // With no password set, every request passes; the discovery read passes even when a password
    // is set.
    if (!discovery && !password.isEmpty() && givenPassword != password)
        return ignore("wrong password");

    // Counts every request that passed the checks, even one that gets no reply.
    ++Handled;
    QList<QByteArray> replies = type == CONFIG_READ ? AnswerRead(entries) : ApplyWrites(entries);
    if (replies.isEmpty() && IgnoreReason.isEmpty())
        IgnoreReason = QStringLiteral("nothing to answer");
    return replies;
}

QList<QByteArray> SimUnit::AnswerRead(const QList<Entry>& entries) {
    // A MaxReplyBytes below MIN_MAX_REPLY_BYTES is raised to that minimum before the overhead is
    // taken off.
    const int room = std::max(MaxReplyBytes, MIN_MAX_REPLY_BYTES) - REPLY_OVERHEAD;
    QList<QByteArray> chunks;
    for (const Entry& entry : entries)
        chunks.append(AnswerReadEntry(entry, room));
    return PackEntries(chunks);
}

QList<QByteArray> SimUnit::AnswerReadEntry(const Entry& entry, int room) {
    // A read of a menu's group id returns that menu's keys.
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        if (KeyMenuRangeOf(static_cast<KeyMenu>(menu)).GroupId == entry.Id)
            return AnswerGroup(entry.Id);
    }
    if (entry.Id == KeyIds::KEY_INPUT_ADDRESS) {
        // 00 01 and the address characters.
        if (SimInput* input = FindInput(QString::fromLatin1(entry.Value.mid(2))))
            return {InputEntries(*input)};
        return {};
    }
    // Logs, then the radio, get the first chance to answer with a page sized to the room.
    if (std::optional<QByteArray> page = Logs.AnswerRead(entry.Id, entry.Value, room))
        return {*page};
    if (Radio) {
        if (std::optional<QByteArray> page = Radio->AnswerRead(entry.Id, entry.Value, room))
            return {*page};
    }
    if (entry.Id >= 150 && entry.Id <= 169)
        return {}; // input keys only make sense with an input selected
    if (std::optional<QByteArray> value = KeyValue(entry.Id))
        return {ConfigEnvelopeClass::KeyEntry(entry.Id, *value)};
    return {};
}

QList<QByteArray> SimUnit::AnswerGroup(quint16 groupId) {
    QList<QByteArray> chunks;
    // The inputs group gives one chunk per input, so PackEntries never splits an input across
    // packets.
    if (groupId == KeyMenuRangeOf(MENU_INPUTS).GroupId) {
        for (const SimInput& input : Inputs)
            chunks.append(InputEntries(input));
        return chunks;
    }
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        const KeyMenuRange& range = KeyMenuRangeOf(static_cast<KeyMenu>(menu));
        if (range.GroupId != groupId)
            continue;
        // Keys come out in KeyList order, with computed keys at their live value.
        for (const SimKey& key : KeyList) {
            if (key.Id >= range.FirstKey && key.Id <= range.LastKey)
                chunks.append(ConfigEnvelopeClass::KeyEntry(key.Id, LiveValue(key)));
        }
    }
    return chunks;
}

// Always entries 150 to 159 in order. The numeric fields are one byte each, except analog and
// info, which are two.
QByteArray SimUnit::InputEntries(const SimInput& input) const {
    QByteArray entries;
    entries += ConfigEnvelopeClass::KeyEntry(150, input.Address.toLatin1());
    entries += ConfigEnvelopeClass::KeyEntry(151, input.Text);
    entries += ConfigEnvelopeClass::KeyEntry(152, NumberBytes(input.Type, 1));
    entries += ConfigEnvelopeClass::KeyEntry(153, NumberBytes(input.Balance, 1));
    entries += ConfigEnvelopeClass::KeyEntry(154, NumberBytes(input.MaxTemp, 1));
    entries += ConfigEnvelopeClass::KeyEntry(155, NumberBytes(input.MinTemp, 1));
    entries += ConfigEnvelopeClass::KeyEntry(156, NumberBytes(input.Delay, 1));
    entries += ConfigEnvelopeClass::KeyEntry(157, NumberBytes(input.Status, 1));
    entries += ConfigEnvelopeClass::KeyEntry(158, NumberBytes(input.Analog, 2));
    entries += ConfigEnvelopeClass::KeyEntry(159, NumberBytes(input.Info, 2));
    return entries;
}

// Fills packets greedily. With room 100 and chunks of 60, 50 and 30: 60 goes first; 60+50 exceeds
// 100, so that packet is sent; 50 and 30 then share a second packet.
QList<QByteArray> SimUnit::PackEntries(const QList<QByteArray>& chunks) {
    const int room = std::max(MaxReplyBytes, MIN_MAX_REPLY_BYTES) - REPLY_OVERHEAD;
    QList<QByteArray> packets;
    QByteArray body;
    bool any = false;
    for (const QByteArray& chunk : chunks) {
        if (chunk.isEmpty())
            continue;
        if (!body.isEmpty() && body.size() + chunk.size() > room) {
            packets.append(BuildReply(CONFIG_RESPONSE, body));
            body.clear();
        }
        // A chunk larger than a packet still goes out whole, in a packet of its own.
        body += chunk;
        any = true;
    }
    if (any)
        packets.append(BuildReply(CONFIG_RESPONSE, body));
    // A body too big for BuildReply comes back empty and is removed here, so its chunk is not sent
    // at all.
    packets.removeAll(QByteArray());
    return packets;
}

QList<QByteArray> SimUnit::ApplyWrites(const QList<Entry>& entries) {
    const QByteArray macBefore = MacBytes;
    QList<QByteArray> firmwareReplies;
    // An empty write list is still acknowledged. A request made only of firmware entries gets only
    // firmware replies.
    bool acknowledge = entries.isEmpty();
    SimInput* input = nullptr;
    for (const Entry& entry : entries) {
        if (entry.Id == KeyIds::KEY_UNIT_FIRMWARE_UPLOAD || entry.Id == KeyIds::KEY_RADIO_FIRMWARE_UPLOAD) {
            if (std::optional<QByteArray> body = FirmwareStep(entry.Id, entry.Value))
                firmwareReplies.append(BuildReply(FIRMWARE_RESPONSE, *body));
            continue;
        }
        acknowledge = true;
        if (entry.Id == KeyIds::KEY_INPUT_ADDRESS) {
            // Selects the input for the entries that follow. An unknown address sets it to null,
            // so the input keys after it are dropped.
            input = FindInput(QString::fromLatin1(entry.Value.mid(2)));
            continue;
        }
        ApplyKeyWrite(entry.Id, entry.Value, input);
    }
    // Firmware replies go out ahead of the acknowledgement.
    QList<QByteArray> replies = firmwareReplies;
    if (acknowledge) {
        // Acknowledged under the MAC the request reached, even when it changed the MAC.
        const QByteArray macAfter = MacBytes;
        MacBytes = macBefore;
        replies.append(BuildReply(CONFIG_WRITE_ACK, {}));
        MacBytes = macAfter;
    }
    return replies;
}

void SimUnit::ApplyKeyWrite(quint16 id, const QByteArray& value, SimInput* input) {
    const QDateTime now = QDateTime::currentDateTime();
    switch (id) {
    case COMMAND_REBOOT:
        // The uptime restarts from zero, and the reboot is logged as event 1 along with a debug
        // line.
        ++RebootCount;
        UptimeAtStart = 0;
        StartedMs = QDateTime::currentMSecsSinceEpoch();
        Logs.AddEvent(1, now, {});
        Logs.AddDebugLine(now, QStringLiteral("Reboot requested by config"));
        return;
    case COMMAND_FACTORY_RESET:
        FactoryReset();
        return;
    case COMMAND_TOGGLE_OUTPUT1:
        ToggleOutput(4413);
        return;
    case COMMAND_TOGGLE_OUTPUT2:
        ToggleOutput(4414);
        return;
    case KeyIds::KEY_INPUT_ACKNOWLEDGE:
        // With an input selected, only that input moves from status 1 or 2 to 3 or 4, and no event
        // is logged; without one, every input is acknowledged and logged.
        if (input != nullptr) {
            if (input->Status == 1 || input->Status == 2)
                input->Status = static_cast<quint8>(input->Status + 2);
        } else {
            AcknowledgeInputs();
        }
        return;
    default:
        break;
    }
    // The radio, then the logs, may claim the write before the generic handling.
    if (Radio && Radio->ApplyWrite(id, value))
        return;
    if (Logs.ApplyWrite(id, value))
        return;
    if (id >= 150 && id <= 169) {
        if (input != nullptr)
            ApplyInputKey(*input, id, value);
        return;
    }
    if (id == 5) {
        // Set from the tool's "Set Mac" as the 17-character text.
        if (value.size() == 17)
            SetMac(MacTextToBytes(QString::fromLatin1(value)));
        return;
    }
    // Ids missing from the definition table are dropped.
    const uint16_t slot = FindKeyIndex(id);
    if (slot == KEY_NOT_FOUND)
        return;
    const KeyDefinition& definition = KeyDefinitionAt(slot);
    // Status keys are the unit's to report, not the tool's to set.
    if (IsStatusKeyType(definition.Type))
        return;
    const int kind = KeyBaseKindOf(definition.Type);
    if (kind == KEY_KIND_ACTION)
        return;
    if (IsNumberKind(kind)) {
        const std::optional<quint32> number = BigEndianNumber(value);
        if (!number)
            return;
        const std::optional<QByteArray> old = KeyValue(id);
        // Keeps the width already stored. With 05 stored, writing 00 00 00 07 stores 07; a key
        // with no value yet uses the default width for its kind.
        const int width = old && !old->isEmpty() && old->size() <= 4 ? static_cast<int>(old->size())
                                                                     : DefaultNumberWidth(kind);
        SetKey(id, NumberBytes(*number, width));
        return;
    }
    // An IPv4 value must be exactly four bytes; other kinds are stored as given.
    if (kind == KEY_KIND_IPV4 && value.size() != 4)
        return;
    SetKey(id, value);
}

void SimUnit::ApplyInputKey(SimInput& input, quint16 id, const QByteArray& value) {
    if (id == 151) {
        input.Text = value;
        return;
    }
    const std::optional<quint32> number = BigEndianNumber(value);
    if (!number)
        return;
    // The unit keeps one byte per field; a negative temperature written as 16 bits keeps its low byte.
    const quint8 low = static_cast<quint8>(*number & 0xFF);
    switch (id) {
    case 152:
        input.Type = low;
        break;
    case 153:
        input.Balance = low;
        break;
    case 154:
        input.MaxTemp = low;
        break;
    case 155:
        input.MinTemp = low;
        break;
    case 156:
        // Delay is clamped rather than cut to its low byte, so 300 becomes 255.
        input.Delay = static_cast<quint8>(std::min<quint32>(*number, 255));
        break;
    default:
        break; // status, analog value and info are measured, not set
    }
}

void SimUnit::AcknowledgeInputs() {
    for (SimInput& input : Inputs) {
        // Status 1 becomes 3 and 2 becomes 4, with event 22 or 23 logged under the input's
        // address; other statuses are left alone.
        if (input.Status == 1 || input.Status == 2) {
            Logs.AddEvent(input.Status == 1 ? 22 : 23, QDateTime::currentDateTime(),
                          input.Address.toLatin1());
            input.Status = static_cast<quint8>(input.Status + 2);
        }
    }
}

void SimUnit::ToggleOutput(quint16 key) {
    const std::optional<QByteArray> old = KeyValue(key);
    if (!old)
        return;
    // Nothing happens when the key is missing; any value other than "On" becomes "On".
    SetKey(key, *old == "On" ? QByteArray("Off") : QByteArray("On"));
}
