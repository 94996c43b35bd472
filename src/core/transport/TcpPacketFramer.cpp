#include "core/transport/TcpPacketFramer.h"

#include "core/protocol/ByteReader.h"

namespace {

// A run of skipped bytes continues the previous one when nothing was framed in between, so one
// stretch of garbage is reported once.
void AddSkipped(TcpPacketFramer::Result& result, const QByteArray& bytes, bool& lastWasSkip) {
    if (bytes.isEmpty())
        return;
    if (lastWasSkip && !result.Skipped.isEmpty())
        result.Skipped.last().append(bytes);
    else
        result.Skipped.append(bytes);
    lastWasSkip = true;
}

// The length a packet starting at the reader's position claims, or 0 when the header is not all
// there yet or the length is too small for any packet. The reader does not move.
qsizetype ClaimedLength(const ByteReader& at) {
    ByteReader look = at;
    if (!look.canRead(TcpPacketFramer::HEADER_LENGTH))
        return 0;
    const int payloadLength = look.peekU16BE(TcpPacketFramer::LENGTH_OFFSET);
    if (payloadLength < TcpPacketFramer::MIN_PAYLOAD_LENGTH)
        return 0;
    return payloadLength + TcpPacketFramer::ENVELOPE_LENGTH;
}

} // namespace

bool TcpPacketFramer::EnvelopeIntact(const QByteArray& packet) {
    const ByteReader reader(packet);
    return EnvelopeIntactAt(reader, packet.size());
}

bool TcpPacketFramer::EnvelopeIntactAt(const ByteReader& at, qsizetype length) {
    // The end byte first: it rules out nearly every false start without summing anything.
    ByteReader look = at;
    if (look.peekU8() != START_BYTE || look.peekU8(length - 1) != END_BYTE || look.hasError())
        return false;
    // The packet checksum covers everything before it: header, payload and counter.
    const quint16 sum = look.readSum16(length - 3);
    const quint16 packetChecksum = look.readU16BE();
    return look.ok() && sum == packetChecksum;
}

void TcpPacketFramer::Clear() {
    Pending.clear();
    Consumed = 0;
    ScannedUpTo = 0;
    Incomplete.clear();
    IntactStarts.clear();
}

bool TcpPacketFramer::IntactPacketAfter(qsizetype head) {
    const qsizetype headOffset = StreamOffset(head);
    // Findings about bytes the framer has moved past are of no more use.
    IntactStarts.erase(IntactStarts.begin(), IntactStarts.upper_bound(headOffset));

    // Start bytes whose header came in since the last look: checked now if their packet is
    // complete, otherwise remembered until it is.
    ByteReader look(Pending);
    look.seek(qMax(head + 1, ScannedUpTo - Consumed));
    while (!look.atEnd()) {
        look.skipUntil(START_BYTE);
        if (look.atEnd() || !look.canRead(HEADER_LENGTH))
            break; // looked at again once more bytes are in
        const qsizetype length = ClaimedLength(look);
        const qsizetype start = StreamOffset(look.position());
        if (length > 0 && !look.canRead(length))
            Incomplete.emplace(start + length, start);
        else if (length > 0 && EnvelopeIntactAt(look, length))
            IntactStarts.insert(start);
        look.skip(1);
    }
    ScannedUpTo = StreamOffset(look.position());

    // Packets that were still arriving and are complete now.
    const qsizetype streamEnd = StreamOffset(Pending.size());
    while (!Incomplete.empty() && Incomplete.begin()->first <= streamEnd) {
        const auto [end, start] = *Incomplete.begin();
        Incomplete.erase(Incomplete.begin());
        if (start <= headOffset)
            continue;
        ByteReader at(Pending);
        at.seek(start - Consumed);
        if (EnvelopeIntactAt(at, end - start))
            IntactStarts.insert(start);
    }
    return !IntactStarts.empty();
}

TcpPacketFramer::Result TcpPacketFramer::Push(const QByteArray& bytes) {
    Result result;
    Pending.append(bytes);

    ByteReader reader(Pending);
    bool lastWasSkip = false;
    while (!reader.atEnd()) {
        if (reader.peekU8() != START_BYTE) {
            AddSkipped(result, reader.readUntil(START_BYTE), lastWasSkip);
            continue;
        }
        if (!reader.canRead(HEADER_LENGTH))
            break; // the length field has not arrived yet

        const qsizetype packetLength = ClaimedLength(reader);
        if (packetLength == 0) {
            // No packet can be this short: this 0xB0 was not a start byte after all.
            AddSkipped(result, reader.readBytes(1), lastWasSkip);
            continue;
        }
        if (!reader.canRead(packetLength)) {
            // A real packet that is still arriving waits for its rest. But a whole packet after it
            // proves the unit has moved on: the claimed length is junk, and waiting for it would
            // hold up every packet behind it.
            if (!IntactPacketAfter(reader.position()))
                break;
            AddSkipped(result, reader.readBytes(1), lastWasSkip);
            continue;
        }

        if (!EnvelopeIntactAt(reader, packetLength)) {
            // Only the first byte is known to be wrong: a real packet may start anywhere after it.
            AddSkipped(result, reader.readBytes(1), lastWasSkip);
            continue;
        }
        result.Packets.append(reader.readBytes(packetLength));
        lastWasSkip = false;
    }

    Pending.remove(0, reader.position());
    Consumed += reader.position();
    return result;
}
