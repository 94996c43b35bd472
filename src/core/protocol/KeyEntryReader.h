#pragma once

#include "core/protocol/ByteReader.h"

#include <QByteArray>
#include <QtGlobal>

// One key entry of a config payload: key id, value bytes, and where the entry starts in the
// packet (the "KeyPos" of the log lines).
struct KeyEntryView {
    quint16 Id = 0;
    QByteArray Value;
    qsizetype Position = 0;
};

// Walks the key entries of a config payload: key id (16-bit), value length (16-bit), value bytes,
// all big-endian. The walk stays inside the range it was given: an entry whose header or value
// would run past its end stops the walk, and Overran() tells a walk that stopped that way from
// one that used up the range exactly. The response parser, the command line and the simulator all
// read entries through this one walk.
class KeyEntryReader {
public:
    // The entries of bytes from begin up to (not including) end.
    KeyEntryReader(const QByteArray& bytes, qsizetype begin, qsizetype end);
    // The entries of a packet whose envelope checks passed: from the byte after the type byte to
    // the payload checksum.
    static KeyEntryReader OfPacket(const QByteArray& packet);

    // The next entry; false at the end of the range or at an entry that runs past it.
    bool Next(KeyEntryView& entry);
    // True when the walk stopped at an entry that runs past the end.
    bool Overran() const { return Overrun; }
    // Where the next entry would start (or where the walk stopped).
    qsizetype Position() const { return Reader.position(); }
    qsizetype End() const { return EndOffset; }

private:
    ByteReader Reader;
    qsizetype EndOffset;
    bool Overrun = false;
};
