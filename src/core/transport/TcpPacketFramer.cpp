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
    ByteReader reader(packet);
    const bool startAndEnd = reader.peekU8() == START_BYTE && reader.peekU8(packet.size() - 1) == END_BYTE;
    return reader.ok() && startAndEnd &&
           ConfigEnvelopeClass::VerifyConfigPacketChecksum(packet, packet.size()) == 1;
}

bool TcpPacketFramer::IntactPacketCompletedAfter(const ByteReader& candidate, qsizetype previousSize) const {
    // Only a packet whose last byte came with this read can be new: one completed earlier was
    // already looked at, and found wanting, when it completed.
    ByteReader look = candidate;
    look.skip(1);
    while (!look.atEnd()) {
        look.skipUntil(START_BYTE);
        if (look.atEnd())
            break;
        const qsizetype length = ClaimedLength(look);
        const qsizetype end = look.position() + length;
        if (length > 0 && end > previousSize && look.canRead(length)) {
            ByteReader packet = look;
            if (EnvelopeIntact(packet.readBytes(length)))
                return true;
        }
        look.skip(1);
    }
    return false;
}

TcpPacketFramer::Result TcpPacketFramer::Push(const QByteArray& bytes) {
    Result result;
    const qsizetype previousSize = Pending.size();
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
            if (!IntactPacketCompletedAfter(reader, previousSize))
                break;
            AddSkipped(result, reader.readBytes(1), lastWasSkip);
            continue;
        }

        ByteReader look = reader;
        const QByteArray packet = look.readBytes(packetLength);
        if (!EnvelopeIntact(packet)) {
            // Only the first byte is known to be wrong: a real packet may start anywhere after it.
            AddSkipped(result, reader.readBytes(1), lastWasSkip);
            continue;
        }
        reader.skip(packetLength);
        result.Packets.append(packet);
        lastWasSkip = false;
    }

    Pending.remove(0, reader.position());
    return result;
}
