/*
 * Turns a set of misbehaviour switches into changes to a simulated unit's reply packets.
 * SimMisbehaviourSettings holds the switches and converts them to and from JSON. It also reads the
 * comma-separated command-line form, which it checks by passing it through the same JSON path.
 * SimMisbehaviour owns a seeded Mersenne Twister and two counters, one for requests and one for
 * acknowledgements. ApplyToReplies drops, damages or duplicates each reply, and SplitForStream
 * cuts one reply into TCP pieces. The damage helpers edit raw envelope bytes by offset and rewrite
 * the packet checksum where needed, so that only the intended check fails.
 */
#include "sim/SimMisbehaviour.h"

#include "core/protocol/ConfigEnvelopeClass.h"

#include <QJsonValue>
#include <QStringList>
#include <algorithm>

namespace {

// Packet fields by offset, N being the payload length of the header.
qsizetype PayloadLengthOf(const QByteArray& packet) {
    // Returns -1 unless the header's length is at least the minimum and the packet's size is
    // exactly that length plus the envelope overhead, so the helpers below never write past the
    // end of a cut or padded packet.
    const int n = ConfigEnvelopeClass::PayloadLength(packet);
    if (n < CONFIG_MIN_PAYLOAD_LENGTH || packet.size() != n + CONFIG_ENVELOPE_OVERHEAD)
        return -1;
    return n;
}

// Big-endian: the bytes 0x12 and 0x34 read as 0x1234.
quint16 ReadU16(const QByteArray& bytes, qsizetype offset) {
    return static_cast<quint16>((static_cast<quint8>(bytes.at(offset)) << 8) |
                                static_cast<quint8>(bytes.at(offset + 1)));
}

// Writes the high byte first, the inverse of ReadU16.
void WriteU16(QByteArray& bytes, qsizetype offset, quint16 value) {
    bytes[offset] = static_cast<char>(value >> 8);
    bytes[offset + 1] = static_cast<char>(value & 0xFF);
}

// Adds the first count bytes as unsigned values and wraps at 16 bits: the bytes 0xFF and 0x02 sum
// to 0x0101.
quint16 Sum16(const QByteArray& bytes, qsizetype count) {
    quint16 sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum = static_cast<quint16>(sum + static_cast<quint8>(bytes.at(i)));
    return sum;
}

// The packet checksum sits after the payload checksum and the counter; it covers everything before it.
void RestorePacketChecksum(QByteArray& packet, qsizetype n) {
    // With n = 10 the checksum's two bytes start at CONFIG_HEADER_SIZE + 12, and the sum covers
    // exactly the bytes before them.
    const qsizetype at = CONFIG_HEADER_SIZE + n + 2;
    WriteU16(packet, at, Sum16(packet, at));
}

// JsonName must be a member that FromJson reads; otherwise the option is accepted but has no
// effect.
struct OptionKey {
    const char* Name;     // the command line's short form
    const char* JsonName; // the site file's member
    const char* Help;
};

// ApplyOptionText looks options up by an exact, case-sensitive match on Name, and OptionHelp lists
// them in this order.
constexpr OptionKey OPTION_KEYS[] = {
    {"drop", "DropFraction", "fraction of replies not sent (0..1)"},
    {"delay", "DelayMs", "milliseconds every reply waits"},
    {"corrupt-packet", "CorruptPacketChecksum", "fraction of replies with a wrong packet checksum"},
    {"corrupt-payload", "CorruptPayloadChecksum", "fraction of replies with a wrong payload checksum"},
    {"duplicate", "DuplicateFraction", "fraction of replies sent twice"},
    {"wrong-length", "WrongLengthFraction", "fraction of replies whose length field is one too high"},
    {"split", "SplitTcpWrites", "TCP replies written in this many pieces (2 or more)"},
    {"split-gap", "SplitGapMs", "milliseconds between the pieces of a split reply"},
    {"coalesce", "CoalesceTcpReplies", "1: two TCP replies in one write"},
    {"coalesce-flush", "CoalesceFlushMs", "milliseconds a lone reply waits for a second one"},
    {"stop-after", "StopAfterRequests", "answer this many requests, then stay silent"},
    {"seed", "Seed", "seed of the random draws"},
    {"fw-no-done", "FirmwareNoDone", "1: the end of a firmware upload gets no answer"},
    {"fw-wrong-packet", "FirmwareWrongPacket", "1: firmware packets acknowledged with a wrong number"},
    {"fw-early-ok", "FirmwareEarlyOk", "1: the first firmware packet answered with UPDATE_OK"},
    {"fw-chkerror", "FirmwareChkError", "1: the end of a firmware upload answered with CHKERROR"},
    {"drop-ack-every", "DropAckEvery", "every k-th write acknowledgement is not sent"},
};

} // namespace

// True only when every switch is at its off value. ApplyToReplies then hands the replies back
// untouched, without touching the generator or the acknowledgement counter.
bool SimMisbehaviourSettings::IsQuiet() const {
    return DropFraction <= 0 && DelayMs <= 0 && CorruptPacketChecksum <= 0 && CorruptPayloadChecksum <= 0 &&
           DuplicateFraction <= 0 && WrongLengthFraction <= 0 && SplitTcpWrites < 2 && !CoalesceTcpReplies &&
           StopAfterRequests < 0 && !FirmwareNoDone && !FirmwareWrongPacket && !FirmwareEarlyOk &&
           !FirmwareChkError && DropAckEvery <= 0;
}

namespace {
// Boolean members shared by FromJson and ApplyOptionText. FromJson pairs them by position with its
// own array of fields, so the two orders must match.
const char* const FIRMWARE_FLAGS[] = {"FirmwareNoDone", "FirmwareWrongPacket", "FirmwareEarlyOk",
                                      "FirmwareChkError"};
} // namespace

// Writes every setting under the member name that FromJson reads, so ApplyOptionText can start
// from the current values and override only what the text names.
QJsonObject SimMisbehaviourSettings::ToJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("DropFraction"), DropFraction);
    object.insert(QStringLiteral("DelayMs"), DelayMs);
    object.insert(QStringLiteral("CorruptPacketChecksum"), CorruptPacketChecksum);
    object.insert(QStringLiteral("CorruptPayloadChecksum"), CorruptPayloadChecksum);
    object.insert(QStringLiteral("DuplicateFraction"), DuplicateFraction);
    object.insert(QStringLiteral("WrongLengthFraction"), WrongLengthFraction);
    object.insert(QStringLiteral("SplitTcpWrites"), SplitTcpWrites);
    object.insert(QStringLiteral("SplitGapMs"), SplitGapMs);
    object.insert(QStringLiteral("CoalesceTcpReplies"), CoalesceTcpReplies);
    object.insert(QStringLiteral("CoalesceFlushMs"), CoalesceFlushMs);
    object.insert(QStringLiteral("StopAfterRequests"), StopAfterRequests);
    // Stored as a double, because a JSON number is a double and a double holds any quint32
    // exactly.
    object.insert(QStringLiteral("Seed"), static_cast<double>(Seed));
    object.insert(QStringLiteral("FirmwareNoDone"), FirmwareNoDone);
    object.insert(QStringLiteral("FirmwareWrongPacket"), FirmwareWrongPacket);
    object.insert(QStringLiteral("FirmwareEarlyOk"), FirmwareEarlyOk);
    object.insert(QStringLiteral("FirmwareChkError"), FirmwareChkError);
    object.insert(QStringLiteral("DropAckEvery"), DropAckEvery);
    return object;
}

std::optional<SimMisbehaviourSettings> SimMisbehaviourSettings::FromJson(const QJsonObject& object,
                                                                         QString* error) {
    // Starts from the defaults, so a member missing from the object keeps its default.
    SimMisbehaviourSettings settings;
    // Accepts only a JSON number from 0 to 1 inclusive. On failure the error names the member, and
    // the caller's chain stops.
    auto fraction = [&](const char* name, double& field) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined())
            return true;
        if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() > 1) {
            if (error != nullptr)
                *error = QStringLiteral("Misbehaviour \"%1\" must be a number from 0 to 1")
                             .arg(QLatin1String(name));
            return false;
        }
        field = value.toDouble();
        return true;
    };
    // Accepts a JSON number from minimum up to 1e9. A boolean or a string fails even if it looks
    // numeric.
    auto integer = [&](const char* name, int& field, int minimum) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined())
            return true;
        if (!value.isDouble() || value.toDouble() < minimum || value.toDouble() > 1e9) {
            if (error != nullptr)
                *error = QStringLiteral("Misbehaviour \"%1\" must be a whole number of at least %2")
                             .arg(QLatin1String(name))
                             .arg(minimum);
            return false;
        }
        field = value.toInt();
        return true;
    };
    // Seed passes through an int so that the same range check applies, and is cast back below. The
    // minimum of 0 refuses a negative value.
    int seed = static_cast<int>(settings.Seed);
    // The || chain stops at the first bad member, so error describes only that member and settings
    // is discarded.
    if (!fraction("DropFraction", settings.DropFraction) || !integer("DelayMs", settings.DelayMs, 0) ||
        !fraction("CorruptPacketChecksum", settings.CorruptPacketChecksum) ||
        !fraction("CorruptPayloadChecksum", settings.CorruptPayloadChecksum) ||
        !fraction("DuplicateFraction", settings.DuplicateFraction) ||
        !fraction("WrongLengthFraction", settings.WrongLengthFraction) ||
        !integer("SplitTcpWrites", settings.SplitTcpWrites, 0) ||
        !integer("SplitGapMs", settings.SplitGapMs, 0) ||
        !integer("CoalesceFlushMs", settings.CoalesceFlushMs, 0) ||
        !integer("StopAfterRequests", settings.StopAfterRequests, -1) || !integer("Seed", seed, 0) ||
        !integer("DropAckEvery", settings.DropAckEvery, 0))
        return std::nullopt;
    settings.Seed = static_cast<quint32>(seed);
    // toBool(false) reads anything but a JSON boolean as false without an error, including the
    // number 1.
    settings.CoalesceTcpReplies = object.value(QStringLiteral("CoalesceTcpReplies")).toBool(false);
    bool* flags[] = {&settings.FirmwareNoDone, &settings.FirmwareWrongPacket, &settings.FirmwareEarlyOk,
                     &settings.FirmwareChkError};
    for (size_t i = 0; i < std::size(FIRMWARE_FLAGS); ++i)
        *flags[i] = object.value(QLatin1String(FIRMWARE_FLAGS[i])).toBool(false);
    return settings;
}

bool SimMisbehaviourSettings::ApplyOptionText(const QString& text, QString* error) {
    // The short form maps onto the JSON names, so both are checked by the same rules.
    QJsonObject object = ToJson();
    // Each comma-separated part is either "key=value" or a bare key, which means 1. Empty parts,
    // such as one left by a trailing comma, are skipped. A later part overrides an earlier one
    // with the same key: "delay=5,delay=9" leaves 9.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // With no '=' present, equals is -1, and left(-1) returns the whole part as the key.
        const QString key = part.left(equals).trimmed();
        const QString valueText = equals < 0 ? QStringLiteral("1") : part.mid(equals + 1).trimmed();
        const OptionKey* found =
            std::find_if(std::begin(OPTION_KEYS), std::end(OPTION_KEYS),
                         [&](const OptionKey& option) { return key == QLatin1String(option.Name); });
        bool ok = false;
        const double value = valueText.toDouble(&ok);
        // An unknown key and a value that is not a number give the same error, quoting the whole
        // part, for example "split=abc".
        if (found == std::end(OPTION_KEYS) || !ok) {
            if (error != nullptr)
                *error = QStringLiteral("Unknown misbehaviour \"%1\"").arg(part);
            return false;
        }
        const QString jsonName = QLatin1String(found->JsonName);
        const bool flag = std::any_of(std::begin(FIRMWARE_FLAGS), std::end(FIRMWARE_FLAGS),
                                      [&](const char* name) { return jsonName == QLatin1String(name); });
        // Boolean members are stored as JSON booleans because FromJson reads them with toBool,
        // which would turn a number into false. Thus "fw-no-done=0" stores false and "fw-no-done"
        // stores true.
        if (jsonName == QLatin1String("CoalesceTcpReplies") || flag)
            object.insert(jsonName, value != 0);
        else
            object.insert(jsonName, value);
    }
    // The parts are checked against the rules together, only here. This object is replaced only on
    // success, so one bad part leaves every setting as it was: "drop=0.3,delay=2" applies both,
    // while "drop=0.3,drop=2" fails the 0..1 rule and changes nothing.
    const std::optional<SimMisbehaviourSettings> parsed = FromJson(object, error);
    if (!parsed)
        return false;
    *this = *parsed;
    return true;
}

// The -16 field width left-aligns each key in 16 columns, so "drop" is followed by 12 spaces
// before its colon.
QString SimMisbehaviourSettings::OptionHelp() {
    QStringList lines;
    for (const OptionKey& key : OPTION_KEYS)
        lines.append(
            QStringLiteral("  %1: %2").arg(QLatin1String(key.Name), -16).arg(QLatin1String(key.Help)));
    return lines.join(QLatin1Char('\n'));
}

SimMisbehaviour::SimMisbehaviour(const SimMisbehaviourSettings& settings) {
    SetSettings(settings);
}

// Replacing the settings also reseeds the generator and zeroes the counters, so a new
// configuration starts its draws and its request count afresh.
void SimMisbehaviour::SetSettings(const SimMisbehaviourSettings& settings) {
    Config = settings;
    Reset();
}

void SimMisbehaviour::Reset() {
    // Reseeding with the same Seed repeats the same sequence of draws.
    Random.seed(Config.Seed);
    Accepted = 0;
    Acknowledgements = 0;
}

// With StopAfterRequests = 2, the first two calls return true and later calls return false, with
// Accepted staying at 2. A value of -1 never stops, and 0 refuses from the start.
bool SimMisbehaviour::AcceptRequest() {
    if (Config.StopAfterRequests >= 0 && Accepted >= Config.StopAfterRequests)
        return false;
    ++Accepted;
    return true;
}

// Only a fraction strictly between 0 and 1 consumes a number from the generator, so a switch set
// to 0 or 1 does not shift the draws of the others.
bool SimMisbehaviour::Draw(double fraction) {
    if (fraction <= 0)
        return false;
    if (fraction >= 1)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(Random) < fraction;
}

QList<QByteArray> SimMisbehaviour::ApplyToReplies(const QList<QByteArray>& replies) {
    if (Config.IsQuiet())
        return replies;
    QList<QByteArray> wire;
    for (QByteArray packet : replies) {
        // Only write acknowledgements advance the counter, and this check comes before the drop
        // draw. With DropAckEvery = 3, the 3rd, 6th and 9th acknowledgements are removed whatever
        // else is drawn.
        if (Config.DropAckEvery > 0 && ConfigEnvelopeClass::PacketType(packet) == CONFIG_WRITE_ACK &&
            ++Acknowledgements % Config.DropAckEvery == 0)
            continue;
        // A dropped reply skips the later draws, so it consumes no further numbers.
        if (Draw(Config.DropFraction))
            continue;
        if (Draw(Config.CorruptPayloadChecksum))
            packet = WithCorruptPayloadChecksum(packet);
        if (Draw(Config.WrongLengthFraction))
            packet = WithWrongLength(packet);
        // The packet checksum is damaged last because the two helpers before it rewrite that
        // checksum to match their own change, which would otherwise repair it.
        if (Draw(Config.CorruptPacketChecksum))
            packet = WithCorruptPacketChecksum(packet);
        wire.append(packet);
        // The duplicate is the same bytes, damage included.
        if (Draw(Config.DuplicateFraction))
            wire.append(packet);
    }
    return wire;
}

QList<QByteArray> SimMisbehaviour::SplitForStream(const QByteArray& packet) const {
    // There are never more pieces than bytes. A 10-byte packet with SplitTcpWrites 3 gives pieces
    // of 3, 3 and 4, the last taking the remainder. Asking for 20 pieces of a 5-byte packet gives
    // five single bytes.
    const int pieces = std::min<qsizetype>(Config.SplitTcpWrites, packet.size());
    if (pieces < 2)
        return {packet};
    QList<QByteArray> parts;
    const qsizetype size = packet.size() / pieces;
    for (int i = 0; i < pieces; ++i) {
        const qsizetype start = i * size;
        parts.append(i == pieces - 1 ? packet.mid(start) : packet.mid(start, size));
    }
    return parts;
}

QByteArray SimMisbehaviour::WithCorruptPacketChecksum(const QByteArray& packet) {
    const qsizetype n = PayloadLengthOf(packet);
    if (n < 0)
        return packet;
    QByteArray damaged = packet;
    const qsizetype at = CONFIG_HEADER_SIZE + n + 2;
    // Adds 1 modulo 16 bits, so 0xFFFF becomes 0x0000. Either way the value is wrong, and nothing
    // else in the packet changes.
    WriteU16(damaged, at, static_cast<quint16>(ReadU16(damaged, at) + 1));
    return damaged;
}

QByteArray SimMisbehaviour::WithCorruptPayloadChecksum(const QByteArray& packet) {
    const qsizetype n = PayloadLengthOf(packet);
    if (n < 0)
        return packet;
    QByteArray damaged = packet;
    // The payload checksum occupies the last CONFIG_PAYLOAD_CHECKSUM_SIZE bytes of the payload,
    // which ends at CONFIG_HEADER_SIZE + n.
    const qsizetype at = CONFIG_HEADER_SIZE + n - CONFIG_PAYLOAD_CHECKSUM_SIZE;
    WriteU16(damaged, at, static_cast<quint16>(ReadU16(damaged, at) + 1));
    // The packet checksum is recomputed after the change, so the receiver's packet check passes
    // and only its payload check fails.
    RestorePacketChecksum(damaged, n);
    return damaged;
}

QByteArray SimMisbehaviour::WithWrongLength(const QByteArray& packet) {
    const qsizetype n = PayloadLengthOf(packet);
    // A payload already at the maximum length is left alone, since n + 1 would not be a valid
    // length.
    if (n < 0 || n >= CONFIG_MAX_PAYLOAD_LENGTH)
        return packet;
    QByteArray damaged = packet;
    // The packet keeps its size, so the receiver is told to expect one more byte than arrives. For
    // example, n = 10 writes 11, while the packet checksum stays at CONFIG_HEADER_SIZE + 12.
    WriteU16(damaged, CONFIG_LENGTH_OFFSET, static_cast<quint16>(n + 1));
    // Uses the original n, so the checksum is written where it already sits and now covers the new
    // length field.
    RestorePacketChecksum(damaged, n);
    return damaged;
}
