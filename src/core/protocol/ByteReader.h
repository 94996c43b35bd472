#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Bounds-checked reading of received bytes. Every multi-byte read names its byte order. A read
// that would pass the end returns 0 (or nothing) and sets a sticky error flag; once the flag is
// set every further read returns 0 as well, so a parser can read a whole record and check
// hasError() once at the end instead of after every field.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes) : Bytes(bytes), Size(bytes.size()) {}
    // A reader that starts out failed, as a sub-reader that could not be taken.
    static ByteReader failed();

    qsizetype size() const { return Size; }
    qsizetype position() const { return Position; }
    qsizetype remaining() const { return Size - Position; }
    bool atEnd() const { return Position >= Size; }
    bool hasError() const { return Error; }
    bool ok() const { return !Error; }
    // True when count more bytes can be read; asking never sets the error flag.
    bool canRead(qsizetype count) const { return !Error && count >= 0 && count <= remaining(); }

    // Moves to an absolute offset; an offset outside 0..size() sets the error flag.
    void seek(qsizetype offset);
    void skip(qsizetype count);

    quint8 readU8();
    quint16 readU16BE();
    quint16 readU16LE();
    quint32 readU32BE();
    quint32 readU32LE();
    // Exactly count bytes, or an empty array and the error flag.
    QByteArray readBytes(qsizetype count);
    // The same without a copy, for bytes that are only looked at (compared, shown as text): the
    // view lives as long as the byte array the reader was made from.
    QByteArrayView readView(qsizetype count);
    // The 16-bit sum of the next count bytes (unsigned, wrapping), as the config envelope uses.
    quint16 readSum16(qsizetype count);

    // Looking ahead: the value that many bytes past the position, which does not move. Looking
    // past the end is an error like reading there.
    quint8 peekU8(qsizetype ahead = 0);
    quint16 peekU16BE(qsizetype ahead);
    quint16 peekU16LE(qsizetype ahead);

    // The bytes before the next byte equal to value; the position stops on that byte, so the caller
    // decides whether to consume it. With no such byte the rest is returned and the reader is at
    // its end, which is how a caller tells the two apart. Never an error by itself.
    QByteArray readUntil(quint8 value);
    QByteArrayView readViewUntil(quint8 value);
    // The same walk without looking at the bytes passed over; returns how many they were.
    qsizetype skipUntil(quint8 value);

    // A reader over exactly the next count bytes, which this reader then skips: a record that says
    // how long it is gets parsed without any read reaching into what follows it. When fewer bytes
    // are left both readers carry the error. The bytes are shared, not copied.
    ByteReader subReader(qsizetype count);

private:
    // True (and the position is left alone) when count more bytes can be read.
    bool take(qsizetype count);
    // Like take(), for a look ahead that many bytes past the position.
    bool takeAhead(qsizetype ahead, qsizetype count);
    quint8 byteAt(qsizetype offset) const { return static_cast<quint8>(Bytes.at(Begin + offset)); }
    // The reader's bytes from offset on.
    QByteArrayView viewFrom(qsizetype offset, qsizetype count) const {
        return QByteArrayView(Bytes).sliced(Begin + offset, count);
    }

    // A sub-reader is a window on its parent's bytes: Begin and Size mark it out.
    QByteArray Bytes;
    qsizetype Begin = 0;
    qsizetype Size = 0;
    qsizetype Position = 0;
    bool Error = false;
};
