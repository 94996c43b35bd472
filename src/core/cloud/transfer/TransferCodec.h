#pragma once

#include <QByteArray>
#include <QString>
#include <boost/crc.hpp>
#include <optional>

// The byte-level pieces of a file transfer: chunk contents as upper-case hexadecimal text, the
// CRC-32 of zlib and IEEE 802.3, and the decimal numbers the messages carry as strings.
namespace TransferCodec {

// At most this many bytes travel in one chunk.
inline constexpr qint64 CHUNK_BYTES = 102400;

quint32 Crc32(const QByteArray& bytes);

// Two characters per byte, high digit first, "0"-"9" and "A"-"F".
QByteArray HexEncode(const QByteArray& bytes);
// Decodes pairs of "0"-"9"/"A"-"F" up to the first character outside them (a lower-case digit
// ends decoding too); the caller compares the byte count with what it expected.
QByteArray HexDecode(const QByteArray& text);

// A number written with decimal digits only (no sign, no spaces, at most 20 digits) that fits in
// 64 bits; nothing otherwise. Every number from the network goes through this before it sizes
// or bounds anything.
std::optional<quint64> ParseDecimal(const QString& text);

// Completed as a percentage of total, computed in 64 bits and never above 100.
int Percent(quint64 completed, quint64 total);

} // namespace TransferCodec
