/*
 * Implements the bounds-checked reader declared in the header. Every read first asks take(), or
 * takeAhead() for peeks, whether the bytes are there, and only then calls byteAt(), so the error
 * flag is set before any index past the window is formed. Positions count from the reader's window
 * (Begin, Size), which lets subReader() hand out a window over the same byte array. Numbers are
 * put together byte by byte, so results do not depend on the host's byte order.
 */
#include "core/protocol/ByteReader.h"

// An empty reader whose flag is already set, so every read on it returns 0 and hasError() is true.
ByteReader ByteReader::failed() {
    ByteReader reader{QByteArray()};
    reader.Error = true;
    return reader;
}

// A negative count is an error too, so skip(-1) cannot move backwards; on failure Position is left
// where it was.
bool ByteReader::take(qsizetype count) {
    if (Error || count < 0 || count > remaining()) {
        Error = true;
        return false;
    }
    return true;
}

// Does not clear a flag that is already set; offset == Size is allowed and leaves the reader at
// its end.
void ByteReader::seek(qsizetype offset) {
    if (offset < 0 || offset > Size) {
        Error = true;
        return;
    }
    Position = offset;
}

void ByteReader::skip(qsizetype count) {
    if (take(count))
        Position += count;
}

quint8 ByteReader::readU8() {
    if (!take(1))
        return 0;
    return byteAt(Position++);
}

// Bytes 0x12 0x34 give 0x1234 here and 0x3412 in readU16LE().
quint16 ByteReader::readU16BE() {
    if (!take(2))
        return 0;
    const quint16 value = static_cast<quint16>((byteAt(Position) << 8) | byteAt(Position + 1));
    Position += 2;
    return value;
}

quint16 ByteReader::readU16LE() {
    if (!take(2))
        return 0;
    const quint16 value = static_cast<quint16>(byteAt(Position) | (byteAt(Position + 1) << 8));
    Position += 2;
    return value;
}

quint32 ByteReader::readU32BE() {
    if (!take(4))
        return 0;
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | byteAt(Position + i);
    Position += 4;
    return value;
}

quint32 ByteReader::readU32LE() {
    if (!take(4))
        return 0;
    quint32 value = 0;
    // Walks from the last byte to the first so the first byte ends up lowest: 01 02 03 04 gives
    // 0x04030201.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | byteAt(Position + i);
    Position += 4;
    return value;
}

QByteArray ByteReader::readBytes(qsizetype count) {
    return readView(count).toByteArray();
}

QByteArrayView ByteReader::readView(qsizetype count) {
    if (!take(count))
        return {};
    const QByteArrayView part = viewFrom(Position, count);
    Position += count;
    return part;
}

// Wraps modulo 65536: FF FF 02 sums to 0x0200.
quint16 ByteReader::readSum16(qsizetype count) {
    if (!take(count))
        return 0;
    quint16 sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum = static_cast<quint16>(sum + byteAt(Position + i));
    Position += count;
    return sum;
}

bool ByteReader::takeAhead(qsizetype ahead, qsizetype count) {
    // An out-of-range look-ahead is routed through take(-1), which always fails, so it sets the
    // flag the same way.
    if (ahead < 0 || ahead > remaining())
        return take(-1);
    // count is checked against what is left after skipping ahead bytes; Position never moves.
    if (Error || count > remaining() - ahead) {
        Error = true;
        return false;
    }
    return true;
}

quint8 ByteReader::peekU8(qsizetype ahead) {
    if (!takeAhead(ahead, 1))
        return 0;
    return byteAt(Position + ahead);
}

quint16 ByteReader::peekU16BE(qsizetype ahead) {
    if (!takeAhead(ahead, 2))
        return 0;
    return static_cast<quint16>((byteAt(Position + ahead) << 8) | byteAt(Position + ahead + 1));
}

quint16 ByteReader::peekU16LE(qsizetype ahead) {
    if (!takeAhead(ahead, 2))
        return 0;
    return static_cast<quint16>(byteAt(Position + ahead) | (byteAt(Position + ahead + 1) << 8));
}

QByteArray ByteReader::readUntil(quint8 value) {
    return readViewUntil(value).toByteArray();
}

QByteArrayView ByteReader::readViewUntil(quint8 value) {
    const qsizetype start = Position;
    const qsizetype count = skipUntil(value);
    // With the flag already set, skipUntil() returns 0 and this returns an empty view.
    return Error ? QByteArrayView() : viewFrom(start, count);
}

qsizetype ByteReader::skipUntil(quint8 value) {
    if (Error)
        return 0;
    // indexOf() counts from the current position, so found is directly the number of bytes to pass
    // over.
    const qsizetype found = viewFrom(Position, remaining()).indexOf(static_cast<char>(value));
    const qsizetype count = found < 0 ? remaining() : found;
    Position += count;
    return count;
}

ByteReader ByteReader::subReader(qsizetype count) {
    if (!take(count))
        return failed();
    // The child shares Bytes and starts at this reader's absolute offset, so its byteAt() indexes
    // the same array within its own window.
    ByteReader part(Bytes);
    part.Begin = Begin + Position;
    part.Size = count;
    Position += count;
    return part;
}
