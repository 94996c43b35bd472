#include "core/protocol/KeyEntryReader.h"

#include "core/protocol/ConfigEnvelopeClass.h"

#include <algorithm>

KeyEntryReader::KeyEntryReader(const QByteArray& bytes, qsizetype begin, qsizetype end)
    : Reader(bytes), EndOffset(std::clamp<qsizetype>(end, 0, bytes.size())) {
    Reader.seek(std::clamp<qsizetype>(begin, 0, EndOffset));
}

KeyEntryReader KeyEntryReader::OfPacket(const QByteArray& packet) {
    const int payloadLength = ConfigEnvelopeClass::PayloadLength(packet);
    // Without a length there are no entries: an empty range.
    const qsizetype end = payloadLength < 0 ? 0 : CONFIG_LENGTH_OFFSET + payloadLength;
    return KeyEntryReader(packet, CONFIG_ENTRIES_OFFSET, end);
}

bool KeyEntryReader::Next(KeyEntryView& entry) {
    const qsizetype position = Reader.position();
    if (Overrun || Reader.hasError() || position >= EndOffset)
        return false;
    if (EndOffset - position < KEY_ENTRY_HEADER_SIZE) {
        Overrun = true;
        return false;
    }
    const quint16 id = Reader.readU16BE();
    const quint16 length = Reader.readU16BE();
    if (length > EndOffset - Reader.position()) {
        // Leave the position at the entry that did not fit, so the caller can name it.
        Reader.seek(position);
        Overrun = true;
        return false;
    }
    entry.Id = id;
    entry.Position = position;
    entry.Value = Reader.readBytes(length);
    return Reader.ok();
}
