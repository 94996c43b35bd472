/*
 * Implements the transfer's byte-level helpers: CRC-32 through boost's crc_32_type, upper-case hex
 * in both directions, a strict decimal parser and a clamped percentage.
 */
#include "core/cloud/transfer/TransferCodec.h"

#include <algorithm>
#include <limits>

namespace TransferCodec {

quint32 Crc32(const QByteArray& bytes) {
    boost::crc_32_type crc;
    crc.process_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return crc.checksum();
}

QByteArray HexEncode(const QByteArray& bytes) {
    // toHex gives lower case, and upper case is what HexDecode reads back.
    return bytes.toHex().toUpper();
}

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray HexDecode(const QByteArray& text) {
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // An odd trailing character is dropped because i + 1 must stay in range.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = DigitValue(text.at(i));
        const int low = DigitValue(text.at(i + 1));
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::optional<quint64> ParseDecimal(const QString& text) {
    // 20 digits is the most a 64-bit value needs (18446744073709551615), so longer text is refused
    // before the loop.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = static_cast<quint64>(c.unicode() - u'0');
        // Checks value * 10 + digit against the maximum before computing it. At
        // 1844674407370955161 a next digit up to 5 fits, while 6 or more fails.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

int Percent(quint64 completed, quint64 total) {
    if (total == 0)
        return 0;
    // completed * 100 cannot overflow for any size a 32-bit TotalSize allows, but stay safe.
    const quint64 scaled = completed > std::numeric_limits<quint64>::max() / 100
                               ? std::numeric_limits<quint64>::max()
                               : completed * 100;
    // For example, 51200 of 102400 gives 50, and a completed value beyond total is clamped to 100.
    return static_cast<int>(std::min<quint64>(100, scaled / total));
}

} // namespace TransferCodec
