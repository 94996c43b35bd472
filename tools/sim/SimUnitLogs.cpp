/*
 * Serves a unit's logs over the config protocol and keeps them within what 16-bit positions can
 * reach. AnswerRead() serves the two paged byte streams and the ARP table, KeyValue() serves the
 * counts and socket records, and both build their bytes with the Encode functions. AddEvent() and
 * AddDebugLine() grow the logs and then trim the oldest data. ToJson() and FromJson() convert the
 * same fields, and FromJson() applies the same limits to loaded data.
 */
#include "sim/SimUnitLogs.h"

#include "core/protocol/ByteReader.h"
#include "core/protocol/ByteWriter.h"
#include "core/unit/KeyIds.h"
#include "sim/SimJsonFields.h"

#include <QHostAddress>
#include <QJsonArray>

namespace {

// The encoded entry stores the info length in one byte, so longer info is cut to this.
constexpr int MAX_EVENT_INFO = 255;
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A request value shorter than two bytes means position 0; bytes after the first two are ignored.
quint16 RequestPosition(const QByteArray& requestValue) {
    ByteReader reader(requestValue);
    const quint16 position = reader.readU16BE();
    return reader.ok() ? position : 0;
}

// Callers keep the value within 0xFFFF bytes so that its length fits the 16-bit field.
QByteArray Entry(quint16 keyId, const QByteArray& value) {
    ByteWriter out(4 + value.size());
    out.writeU16BE(keyId);
    out.writeU16BE(static_cast<quint16>(value.size()));
    out.writeBytes(value);
    return out.bytes();
}

// Big-endian, high byte first: 300 gives 0x01 0x2C.
QByteArray U16(int value) {
    QByteArray bytes(2, '\0');
    bytes[0] = char((value >> 8) & 0xFF);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

QString IpText(quint32 ip) {
    return QHostAddress(ip).toString();
}

// QHostAddress must read the text as IPv4, and the text must also hold exactly three dots, the
// dotted four-part form the load errors ask for.
bool ParseIp(const QString& text, quint32& out) {
    bool ok = false;
    const QHostAddress address(text);
    out = address.toIPv4Address(&ok);
    return ok && text.count(QLatin1Char('.')) == 3;
}

} // namespace

// Nine header bytes and then the info: code, year counted from 2000 and clamped to 0..255, month,
// day, hour, minute, second, info length. For example, 2024-03-05 14:07:09 encodes as 24, 3, 5,
// 14, 7, 9.
QByteArray EncodeEventEntry(const SimEvent& event) {
    const QDate date = event.Time.date();
    const QTime time = event.Time.time();
    const QByteArray info = event.Info.left(MAX_EVENT_INFO);
    ByteWriter out(9 + info.size());
    out.writeU16BE(event.Code);
    out.writeU8(static_cast<quint8>(qBound(0, date.year() - 2000, 255)));
    out.writeU8(static_cast<quint8>(date.month()));
    out.writeU8(static_cast<quint8>(date.day()));
    out.writeU8(static_cast<quint8>(time.hour()));
    out.writeU8(static_cast<quint8>(time.minute()));
    out.writeU8(static_cast<quint8>(time.second()));
    out.writeU8(static_cast<quint8>(info.size()));
    out.writeBytes(info);
    return out.bytes();
}

QByteArray EncodeIpSocket(const SimIpSocket& socket) {
    // Port 2, reserved 1, protocol 1, remote IP 4, and four 4-byte counters: 24 bytes.
    ByteWriter out(24);
    out.writeU16BE(socket.LocalPort);
    out.writeU8(0);
    out.writeU8(socket.Protocol);
    out.writeU32BE(socket.RemoteIp);
    out.writeU32BE(socket.PacketsReceived);
    out.writeU32BE(socket.BytesReceived);
    out.writeU32BE(socket.PacketsSent);
    out.writeU32BE(socket.BytesSent);
    return out.bytes();
}

QByteArray EncodeGprsSocket(const SimGprsSocket& socket) {
    // The host text ends at ";", so the unit never keeps one inside it.
    QByteArray host = TextToLowBytes(socket.Host);
    // This removes every ";" in the host, not only the first.
    host.replace(';', QByteArray());
    // 21 fixed bytes: port, reserved byte, protocol, the ";" terminator and the four counters.
    ByteWriter out(21 + host.size());
    out.writeU16BE(socket.LocalPort);
    out.writeU8(0);
    out.writeU8(socket.Protocol);
    out.writeBytes(host);
    out.writeU8(';');
    out.writeU32BE(socket.PacketsReceived);
    out.writeU32BE(socket.BytesReceived);
    out.writeU32BE(socket.PacketsSent);
    out.writeU32BE(socket.BytesSent);
    return out.bytes();
}

QByteArray EncodeArpRecord(quint16 pos, const SimArpEntry& entry) {
    // The MAC is cut or zero-padded to exactly six bytes, which keeps the record at 13 bytes.
    QByteArray mac = entry.Mac.left(6);
    mac.append(QByteArray(6 - mac.size(), '\0'));
    ByteWriter out(13);
    out.writeU16BE(pos);
    out.writeU32BE(entry.Ip);
    out.writeBytes(mac);
    out.writeU8(entry.Timeout);
    return out.bytes();
}

std::optional<QByteArray> SimUnitLogs::AnswerRead(quint16 keyId, const QByteArray& requestValue,
                                                  int maxReplyBytes) const {
    switch (keyId) {
    case KeyIds::KEY_EVENT_LOG_PAGE:
        // The event log is encoded again on each page request, so every page reads offsets into
        // the current stream.
        return Entry(keyId, AnswerStreamPage(keyId, EventLogBytes(), requestValue, maxReplyBytes));
    case KeyIds::KEY_DEBUG_LOG_CHUNK:
        return Entry(keyId, AnswerStreamPage(keyId, DebugLog, requestValue, maxReplyBytes));
    case KeyIds::KEY_ARP_TABLE_PAGE:
        return Entry(keyId, AnswerArpPage(requestValue, maxReplyBytes));
    default:
        return std::nullopt;
    }
}

QByteArray SimUnitLogs::AnswerStreamPage(quint16, const QByteArray& stream, const QByteArray& requestValue,
                                         int maxReplyBytes) const {
    // A position past the end is clamped to the stream size, which gives an empty chunk with the
    // more flag clear.
    const qsizetype position = qMin<qsizetype>(RequestPosition(requestValue), stream.size());
    // Four bytes go to the entry header and three to the page header. The upper bound keeps the
    // value within 0xFFFF. With 1400 the room is 1393: a 3000-byte stream gives pages starting at
    // 0, 1393 and 2786, and the last page carries 214 bytes with the flag 0.
    const int room = qBound(MIN_PAGE_BYTES, maxReplyBytes - 4 - 3, 0xFFFF - 3);
    const QByteArray chunk = stream.mid(position, room);
    const qsizetype next = position + chunk.size();
    QByteArray value;
    value.append(char(next < stream.size() ? 1 : 0));
    // The next position fits 16 bits only because each log is kept at or below MAX_LOG_BYTES.
    value.append(U16(int(next)));
    value.append(chunk);
    return value;
}

QByteArray SimUnitLogs::AnswerArpPage(const QByteArray& requestValue, int maxReplyBytes) const {
    // The floor of 13 lets every page hold at least one record. With 1400 the budget is 1396,
    // which is 107 records of 13 bytes.
    const int budget = qBound(13, maxReplyBytes - 4, 0xFFFF);
    QByteArray value;
    // A position at or past the table's end leaves the loop at once, which returns the empty page.
    for (qsizetype i = RequestPosition(requestValue); i < Arp.size(); ++i) {
        if (value.size() + 13 > budget)
            break;
        value += EncodeArpRecord(static_cast<quint16>(i), Arp.at(i));
    }
    // An empty page after the last record ends the tool's paging.
    return value;
}

std::optional<QByteArray> SimUnitLogs::KeyValue(quint16 keyId) const {
    switch (keyId) {
    case KeyIds::KEY_EVENT_LOG_COUNT:
        // Counts above 0xFFFF are reported as 0xFFFF.
        return U16(qMin<int>(int(Events.size()), 0xFFFF));
    case KeyIds::KEY_DEBUG_LOG_SIZE:
        return U16(qMin<int>(int(DebugLog.size()), 0xFFFF));
    case KeyIds::KEY_ARP_TABLE_COUNT:
        return U16(qMin<int>(int(Arp.size()), 0xFFFF));
    case KeyIds::KEY_IP_SOCKETS: {
        QByteArray value;
        // No sockets gives an empty value.
        for (const SimIpSocket& socket : IpSockets)
            value += EncodeIpSocket(socket);
        return value;
    }
    case KeyIds::KEY_GPRS_SOCKETS: {
        QByteArray value;
        for (const SimGprsSocket& socket : GprsSockets)
            value += EncodeGprsSocket(socket);
        return value;
    }
    default:
        return std::nullopt;
    }
}

bool SimUnitLogs::ApplyWrite(quint16, const QByteArray&) {
    return false;
}

void SimUnitLogs::AddEvent(quint16 code, const QDateTime& time, const QByteArray& info) {
    // The info is cut here and again when it is encoded, so the trim's size count matches the
    // bytes sent.
    Events.append(SimEvent{code, time, info.left(MAX_EVENT_INFO)});
    TrimEvents();
}

void SimUnitLogs::TrimEvents() {
    // This adds up the encoded size of the whole event stream (nine header bytes plus the info per
    // event) and drops the oldest events until that size fits MAX_LOG_BYTES.
    qsizetype total = 0;
    for (const SimEvent& event : Events)
        total += 9 + qMin<qsizetype>(event.Info.size(), MAX_EVENT_INFO);
    while (total > MAX_LOG_BYTES && !Events.isEmpty()) {
        total -= 9 + qMin<qsizetype>(Events.first().Info.size(), MAX_EVENT_INFO);
        Events.removeFirst();
    }
}

void SimUnitLogs::AddDebugLine(const QDateTime& time, const QString& text) {
    // The firmware ends its lines LF CR.
    DebugLog += time.toString(QStringLiteral("[hh:mm:ss.zzz] ")).toLatin1() + TextToLowBytes(text) + "\n\r";
    // The cut moves forward to the end of the first line that reaches past the excess, so the log
    // keeps only whole lines. For example, with 60050 bytes the excess is 50; if a line ends at
    // 80, the first 82 bytes go. If no line end follows, the whole log is cleared.
    if (DebugLog.size() > MAX_LOG_BYTES) {
        // Drop whole lines from the front.
        qsizetype cut = DebugLog.size() - MAX_LOG_BYTES;
        const qsizetype lineEnd = DebugLog.indexOf("\n\r", cut);
        cut = lineEnd < 0 ? DebugLog.size() : lineEnd + 2;
        DebugLog.remove(0, cut);
    }
}

QByteArray SimUnitLogs::EventLogBytes() const {
    QByteArray bytes;
    for (const SimEvent& event : Events)
        bytes += EncodeEventEntry(event);
    return bytes;
}

QJsonObject SimUnitLogs::ToJson() const {
    QJsonArray events, ipSockets, gprsSockets, arp;
    for (const SimEvent& event : Events) {
        events.append(QJsonObject{{QStringLiteral("Code"), event.Code},
                                  {QStringLiteral("Time"), event.Time.toString(TIME_FORMAT)},
                                  {QStringLiteral("Info"), QString::fromLatin1(event.Info)}});
    }
    // The counters are stored as qint64 so that the full unsigned 32-bit range reaches the JSON
    // unchanged.
    const auto counters = [](QJsonObject& object, quint32 pr, quint32 br, quint32 ps, quint32 bs) {
        object.insert(QStringLiteral("PacketsReceived"), qint64(pr));
        object.insert(QStringLiteral("BytesReceived"), qint64(br));
        object.insert(QStringLiteral("PacketsSent"), qint64(ps));
        object.insert(QStringLiteral("BytesSent"), qint64(bs));
    };
    for (const SimIpSocket& s : IpSockets) {
        QJsonObject object{{QStringLiteral("LocalPort"), s.LocalPort},
                           {QStringLiteral("Protocol"), s.Protocol},
                           {QStringLiteral("RemoteIp"), IpText(s.RemoteIp)}};
        counters(object, s.PacketsReceived, s.BytesReceived, s.PacketsSent, s.BytesSent);
        ipSockets.append(object);
    }
    for (const SimGprsSocket& s : GprsSockets) {
        QJsonObject object{{QStringLiteral("LocalPort"), s.LocalPort},
                           {QStringLiteral("Protocol"), s.Protocol},
                           {QStringLiteral("Host"), s.Host}};
        counters(object, s.PacketsReceived, s.BytesReceived, s.PacketsSent, s.BytesSent);
        gprsSockets.append(object);
    }
    for (const SimArpEntry& entry : Arp) {
        arp.append(QJsonObject{{QStringLiteral("Ip"), IpText(entry.Ip)},
                               {QStringLiteral("Mac"), QString::fromLatin1(entry.Mac.toHex(':').toUpper())},
                               {QStringLiteral("Timeout"), entry.Timeout}});
    }
    return QJsonObject{
        {QStringLiteral("Events"), events},
        {QStringLiteral("DebugLog"), QString::fromLatin1(DebugLog)},
        {QStringLiteral("IpSockets"), ipSockets},
        {QStringLiteral("GprsSockets"), gprsSockets},
        {QStringLiteral("Arp"), arp},
    };
}

// The top-level fields are checked before any array element is read. The first bad element fails
// the whole load and sets error.
std::optional<SimUnitLogs> SimUnitLogs::FromJson(const QJsonObject& json, QString* error) {
    SimUnitLogs logs;
    SimJsonFields fields(json, QStringLiteral("logs"));
    const QJsonArray events = fields.Array("Events");
    const QJsonArray ipSockets = fields.Array("IpSockets");
    const QJsonArray gprsSockets = fields.Array("GprsSockets");
    const QJsonArray arp = fields.Array("Arp");
    fields.Latin1("DebugLog", logs.DebugLog);
    if (!fields.Finish(error))
        return std::nullopt;
    for (const QJsonValue& value : events) {
        SimEvent event;
        QString time;
        SimJsonFields f(value.toObject(), QStringLiteral("event"));
        f.Number("Code", event.Code);
        f.Text("Time", time);
        f.Latin1("Info", event.Info);
        if (!f.Finish(error))
            return std::nullopt;
        event.Time = QDateTime::fromString(time, TIME_FORMAT);
        // The year range is the range that the one-byte year counted from 2000 can carry.
        if (!event.Time.isValid() || event.Time.date().year() < 2000 || event.Time.date().year() > 2255 ||
            event.Info.size() > MAX_EVENT_INFO) {
            SimSetError(error,
                        QStringLiteral("event: \"Time\" must read yyyy-MM-dd hh:mm:ss (years 2000-2255) "
                                       "and \"Info\" hold at most 255 characters"));
            return std::nullopt;
        }
        logs.Events.append(event);
    }
    const auto readCounters = [](SimJsonFields& f, quint32& pr, quint32& br, quint32& ps, quint32& bs) {
        f.Number("PacketsReceived", pr);
        f.Number("BytesReceived", br);
        f.Number("PacketsSent", ps);
        f.Number("BytesSent", bs);
    };
    for (const QJsonValue& value : ipSockets) {
        SimIpSocket s;
        QString ip = QStringLiteral("0.0.0.0");
        SimJsonFields f(value.toObject(), QStringLiteral("IP socket"));
        f.Number("LocalPort", s.LocalPort);
        f.Number("Protocol", s.Protocol);
        f.Text("RemoteIp", ip);
        readCounters(f, s.PacketsReceived, s.BytesReceived, s.PacketsSent, s.BytesSent);
        if (!f.Finish(error))
            return std::nullopt;
        // The address text is checked only after Finish() has accepted the fields.
        if (!ParseIp(ip, s.RemoteIp)) {
            SimSetError(error, QStringLiteral("IP socket: \"RemoteIp\" must be a dotted IPv4 address"));
            return std::nullopt;
        }
        logs.IpSockets.append(s);
    }
    for (const QJsonValue& value : gprsSockets) {
        SimGprsSocket s;
        SimJsonFields f(value.toObject(), QStringLiteral("GPRS socket"));
        f.Number("LocalPort", s.LocalPort);
        f.Number("Protocol", s.Protocol);
        f.Text("Host", s.Host);
        readCounters(f, s.PacketsReceived, s.BytesReceived, s.PacketsSent, s.BytesSent);
        if (!f.Finish(error))
            return std::nullopt;
        logs.GprsSockets.append(s);
    }
    for (const QJsonValue& value : arp) {
        SimArpEntry entry;
        QString ip;
        SimJsonFields f(value.toObject(), QStringLiteral("ARP row"));
        f.Text("Ip", ip);
        f.HexBytes("Mac", 6, entry.Mac);
        f.Number("Timeout", entry.Timeout);
        if (!f.Finish(error))
            return std::nullopt;
        // A MAC that is not exactly six bytes is refused, even though EncodeArpRecord() would pad
        // it.
        if (!ParseIp(ip, entry.Ip) || entry.Mac.size() != 6) {
            SimSetError(
                error, QStringLiteral("ARP row: \"Ip\" must be a dotted IPv4 address and \"Mac\" six bytes"));
            return std::nullopt;
        }
        logs.Arp.append(entry);
    }
    // Loaded events are trimmed the same way as added ones, so their positions fit 16 bits.
    logs.TrimEvents();
    if (logs.DebugLog.size() > MAX_LOG_BYTES)
        logs.DebugLog = logs.DebugLog.right(MAX_LOG_BYTES);
    return logs;
}
