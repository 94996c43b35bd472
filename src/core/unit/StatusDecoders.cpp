/*
 * Decodes the unit's status list payloads into records: event log entries, IP and GPRS socket
 * tables, and ARP rows. It also gives the column headers and row texts their tables show. Socket
 * decoders read big-endian through ByteReader and stop at the first record that is cut short,
 * logging it and keeping only the whole records before it. ReadArpRow instead returns nothing and
 * leaves stopping to its caller. Event entries decode whatever bytes they have, and all event
 * codes share one text table.
 */
#include "core/unit/StatusDecoders.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/ByteWriter.h"

#include <QHash>
#include <QLatin1Char>
#include <utility>

namespace {

// Two code bytes, six time bytes (year to second) and the data length byte, in the order
// DecodeEventLogEntry reads them.
constexpr int EVENT_HEADER_SIZE = 9;
constexpr int GPRS_COUNTERS_SIZE = 16;
// A GPRS record's host is variable-length text closed by this character.
constexpr char GPRS_HOST_END = ';';

// Built once on first call and kept for the program's life. Codes absent here become "Unknown: "
// plus the number in EventCodeText, and the radio device texts appear under both 200 to 202 and
// 2000 to 2002.
const QHash<int, QString>& EventTexts() {
    static const QHash<int, QString> texts = {
        {1, QStringLiteral("System start")},
        {2, QStringLiteral("System test fail")},
        {20, QStringLiteral("Input alarm")},
        {21, QStringLiteral("Input fault")},
        {22, QStringLiteral("Input alarm acked")},
        {23, QStringLiteral("Input fault acked")},
        {24, QStringLiteral("Input restored")},
        {30, QStringLiteral("Sabotage alarm")},
        {31, QStringLiteral("Sabotage fault")},
        {32, QStringLiteral("Sabotage alarm acknowledged")},
        {33, QStringLiteral("Sabotage fault acknowledged")},
        {34, QStringLiteral("Sabotage restored")},
        {40, QStringLiteral("Alarm server offline")},
        {41, QStringLiteral("Alarm server primary connection (IP) fault")},
        {42, QStringLiteral("Alarm server secondary connection (GPRS) fault")},
        {43, QStringLiteral("Alarm server online")},
        {44, QStringLiteral("Alarm server primary connection (IP) restored")},
        {45, QStringLiteral("Alarm server secondary connection (GPRS) restored")},
        {46, QStringLiteral("Primary connection (IP) switched server")},
        {47, QStringLiteral("Secondary connection (GPRS) switched server")},
        {50, QStringLiteral("Alarm receiver central result")},
        {60, QStringLiteral("IP socket connected")},
        {61, QStringLiteral("IP socket disconnected")},
        {62, QStringLiteral("GPRS socket connected")},
        {63, QStringLiteral("GPRS socket disconnected")},
        {90, QStringLiteral("DHCP: New IP address")},
        {100, QStringLiteral("SMS created")},
        {101, QStringLiteral("SMS sent")},
        {102, QStringLiteral("SMS failed")},
        {110, QStringLiteral("GPRS modem restart")},
        {111, QStringLiteral("GPRS modem error")},
        {200, QStringLiteral("New radio device")},
        {201, QStringLiteral("Radio device online")},
        {202, QStringLiteral("Radio device offline")},
        {300, QStringLiteral("PSTN event")},
        {400, QStringLiteral("Calling")},
        {401, QStringLiteral("Call connected")},
        {402, QStringLiteral("Call error")},
        {403, QStringLiteral("Receiver busy")},
        {404, QStringLiteral("No dialtone")},
        {405, QStringLiteral("Call disconnected")},
        {406, QStringLiteral("No answer")},
        {407, QStringLiteral("Incoming call")},
        {408, QStringLiteral("External hangup request")},
        {2000, QStringLiteral("New radio device")},
        {2001, QStringLiteral("Radio device online")},
        {2002, QStringLiteral("Radio device offline")},
        {2003, QStringLiteral("Parent NWK changed")},
        {2004, QStringLiteral("Device NWK changed")},
        {2005, QStringLiteral("Radio device added")},
        {2006, QStringLiteral("Radio device deleted")},
        {2007, QStringLiteral("Radio alarm")},
        {2008, QStringLiteral("Radio fault")},
        {2009, QStringLiteral("Radio alarm restored")},
        {2010, QStringLiteral("Radio fault restored")},
        {2011, QStringLiteral("Zone disarmed")},
        {2012, QStringLiteral("Zone armed")},
        {2013, QStringLiteral("Zone armed (home)")},
        {2014, QStringLiteral("Zone added")},
        {2015, QStringLiteral("Zone deleted")},
        {2016, QStringLiteral("Zone fire verification timer started")},
        {2017, QStringLiteral("Zone fire verification timer done")},
        {2018, QStringLiteral("Output activate")},
        {2019, QStringLiteral("Output deactivate")},
        {2020, QStringLiteral("Siren activate")},
        {2021, QStringLiteral("Zone in-timer activated")},
        {2022, QStringLiteral("Zone out-timer activated")},
        {2023, QStringLiteral("Zone timer deactivated")},
        {2024, QStringLiteral("Zone acknowledged")},
        {2025, QStringLiteral("Zone fire verification timer canceled")},
        {2026, QStringLiteral("Device disabled")},
        {2027, QStringLiteral("Device enabled")},
        {2028, QStringLiteral("Siren deactivate")},
        {4001, QStringLiteral("Serial event message")},
        {4002, QStringLiteral("Serial timeout")},
        {4003, QStringLiteral("Serial timeout restored")},
        {4004, QStringLiteral("Serial memory full")},
    };
    return texts;
}

// The width is a minimum, so a value wider than the field keeps all its digits: ThreeDigits(1234)
// gives "1234", TwoDigits(5) gives "05".
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString ThreeDigits(int value) {
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

// Four counters in the order the unit sends them, all big-endian.
void ReadSocketCounters(ByteReader& reader, SocketRecord& record) {
    record.PacketsReceived = reader.readU32BE();
    record.BytesReceived = reader.readU32BE();
    record.PacketsSent = reader.readU32BE();
    record.BytesSent = reader.readU32BE();
}

// Integer division by 1000 drops the remainder, so 1999 bytes in 12 packets shows "1 kb (12
// packets)".
QString DataText(uint32_t bytes, uint32_t packets) {
    return QString::number(bytes / 1000) + QStringLiteral(" kb (") + QString::number(packets) +
           QStringLiteral(" packets)");
}

} // namespace

// ---- Event log -------------------------------------------------------------------------------

EventLogEntry DecodeEventLogEntry(const QString& entry) {
    EventLogEntry decoded;
    // The entry holds one byte per character. A short entry still shows what it has: the header
    // fields it lacks read as 0 (the code byte by byte, so a lone first byte still counts).
    ByteReader reader(TextToLowBytes(entry));
    const quint8 codeHigh = reader.readU8();
    // The code is big-endian: bytes 0x07 0xD0 give 2000, and a lone first byte 0x01 gives 256.
    decoded.Code = static_cast<uint16_t>((codeHigh << 8) | reader.readU8());
    decoded.Year = reader.readU8();
    decoded.Month = reader.readU8();
    decoded.Day = reader.readU8();
    decoded.Hour = reader.readU8();
    decoded.Minute = reader.readU8();
    decoded.Second = reader.readU8();
    decoded.DataLength = reader.readU8();
    // Data is taken only when the reader reports no failure across the header. mid() then returns
    // the characters that are present, so an entry of 12 characters stating 5 data bytes gets 3.
    if (reader.ok())
        decoded.Data = entry.mid(EVENT_HEADER_SIZE, decoded.DataLength);
    // Complete records whether the stated data length could still be read after the header, so a
    // truncated entry shows its partial data marked incomplete.
    decoded.Complete = reader.canRead(decoded.DataLength);
    return decoded;
}

QString EventTimeStampText(const EventLogEntry& entry) {
    // The year byte fills three digits after a leading '2', so every byte value gives a four-digit
    // year from 2000 to 2255; the other fields take two digits each.
    return QLatin1Char('2') + ThreeDigits(entry.Year) + QLatin1Char('-') + TwoDigits(entry.Month) +
           QLatin1Char('-') + TwoDigits(entry.Day) + QLatin1Char(' ') + TwoDigits(entry.Hour) +
           QLatin1Char(':') + TwoDigits(entry.Minute) + QLatin1Char(':') + TwoDigits(entry.Second);
}

QString EventCodeText(int code) {
    const auto found = EventTexts().constFind(code);
    if (found != EventTexts().constEnd())
        return *found;
    // An unlisted code shows its number, for example code 3 gives "Unknown: 3".
    return QStringLiteral("Unknown: ") + QString::number(code);
}

QStringList EventLogColumns() {
    return {QStringLiteral("Timestamp"), QStringLiteral("Event"), QStringLiteral("Info")};
}

QStringList EventLogRowTexts(const QString& entry) {
    const EventLogEntry decoded = DecodeEventLogEntry(entry);
    // Each call writes one log line, so building a page of rows logs every entry's code and stated
    // length.
    WriteLog(QStringLiteral("Logitem. Event: ") + QString::number(decoded.Code) +
             QStringLiteral(". Length: ") + QString::number(decoded.DataLength));
    return {EventTimeStampText(decoded), EventCodeText(decoded.Code), decoded.Data};
}

// ---- IP and GPRS sockets ---------------------------------------------------------------------

QList<SocketRecord> DecodeIpSockets(const QByteArray& value) {
    QList<SocketRecord> records;
    ByteReader reader(value);
    // The loop runs while at least two bytes remain, so a single trailing byte ends it without a
    // log line.
    while (reader.position() + 1 < reader.size()) {
        const qsizetype start = reader.position();
        // A shorter tail is logged with its offset and dropped, so only whole records are
        // returned.
        if (reader.remaining() < IP_SOCKET_RECORD_SIZE) {
            WriteLog(QStringLiteral("IP socket record cut short. Offset: ") + QString::number(start) +
                     QStringLiteral(". Length: ") + QString::number(reader.remaining()));
            break;
        }
        SocketRecord record;
        record.LocalPort = reader.readU16BE();
        // Record layout as read: 2-byte port, one skipped byte, protocol byte, four address
        // octets, then the four 32-bit counters.
        reader.skip(1);
        record.Protocol = reader.readU8();
        uint8_t address[4];
        for (uint8_t& octet : address)
            octet = reader.readU8();
        record.Host = DottedIPv4Text(address);
        ReadSocketCounters(reader, record);
        records.append(std::move(record));
    }
    return records;
}

QList<SocketRecord> DecodeGprsSockets(const QByteArray& value) {
    QList<SocketRecord> records;
    ByteReader reader(value);
    // Unlike IP records, a GPRS record has a host of varying length, so it is checked step by step
    // instead of against a fixed size.
    while (reader.position() + 1 < reader.size()) {
        const qsizetype start = reader.position();
        SocketRecord record;
        record.LocalPort = reader.readU16BE();
        reader.skip(1);
        record.Protocol = reader.readU8();
        if (reader.hasError()) {
            WriteLog(QStringLiteral("GPRS socket record cut short. Offset: ") + QString::number(start));
            break;
        }
        // The reader stops at the ';', and skip(1) below steps over it before the counters.
        const QByteArray host = reader.readUntil(GPRS_HOST_END);
        // Reaching the end here means no ';' followed, so the record and anything after it are
        // dropped.
        if (reader.atEnd()) {
            WriteLog(QStringLiteral("GPRS socket record without host end. Offset: ") +
                     QString::number(start));
            break;
        }
        record.Host = QString::fromLatin1(host);
        reader.skip(1);
        ReadSocketCounters(reader, record);
        // A host closed by ';' but followed by fewer than 16 counter bytes is dropped here rather
        // than kept with partial counters.
        if (reader.hasError()) {
            WriteLog(QStringLiteral("GPRS socket record cut short. Offset: ") + QString::number(start));
            break;
        }
        records.append(std::move(record));
    }
    return records;
}

QStringList SocketColumns() {
    return {QStringLiteral("Pos"), QStringLiteral("IP"), QStringLiteral("Port"),
            QStringLiteral("Data Received"), QStringLiteral("Data Sent")};
}

QStringList SocketRowTexts(const SocketRecord& record, int number) {
    const QString port = QString::number(record.LocalPort) +
                         (record.Protocol == 0 ? QStringLiteral(":TCP") : QStringLiteral(":UDP"));
    return {ThreeDigits(number), record.Host, port, DataText(record.BytesReceived, record.PacketsReceived),
            DataText(record.BytesSent, record.PacketsSent)};
}

// ---- ARP table -------------------------------------------------------------------------------

std::optional<ArpRow> ReadArpRow(ByteReader& reader) {
    // Nothing is read from a short or failed reader, so its position stays at the cut-short
    // record. Each success advances the caller's reader by one row, so repeated calls walk a page.
    if (reader.hasError() || reader.remaining() < ARP_RECORD_SIZE)
        return std::nullopt;
    ArpRow row;
    row.Pos = reader.readU16BE();
    for (uint8_t& octet : row.IP)
        octet = reader.readU8();
    for (uint8_t& part : row.Mac)
        part = reader.readU8();
    row.Timeout = reader.readU8();
    return row;
}

QStringList ArpColumns() {
    return {QStringLiteral("Pos"), QStringLiteral("IP"), QStringLiteral("Mac"), QStringLiteral("Timeout")};
}

QStringList ArpRowTexts(const ArpRow& row) {
    // Upper-case hex digits, two per byte, joined by ':', so a byte 0x0A shows as "0A".
    static const char digits[] = "0123456789ABCDEF";
    QString mac;
    for (std::size_t i = 0; i < row.Mac.size(); ++i) {
        if (i > 0)
            mac += QLatin1Char(':');
        mac += QLatin1Char(digits[row.Mac[i] >> 4]);
        mac += QLatin1Char(digits[row.Mac[i] & 0x0F]);
    }
    return {ThreeDigits(row.Pos), DottedIPv4Text(row.IP.data()), mac, QString::number(row.Timeout)};
}

// Reads exactly four bytes from the pointer, each in decimal without padding, so a zero octet
// prints as "0".
QString DottedIPv4Text(const uint8_t* bytes) {
    return QString::number(bytes[0]) + QLatin1Char('.') + QString::number(bytes[1]) + QLatin1Char('.') +
           QString::number(bytes[2]) + QLatin1Char('.') + QString::number(bytes[3]);
}
