#pragma once

#include "core/protocol/ConfigEnvelopeClass.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <set>

class ByteReader;

// Cuts the byte stream of a TCP connection into config packets. TCP delivers bytes, not
// packets: one read may hold two packets, or a quarter of one, so each packet is found by the
// payload length N in its header (bytes 15-16, big-endian) and is N + 22 bytes long.
//
// Rules:
// - A complete packet is handed on exactly once, with nothing before or after it.
// - A partial packet is kept until the rest arrives. Since N is a 16-bit number, a packet is at
//   most 65,557 bytes, and that also bounds what is kept between reads.
// - Bytes that cannot start a packet are skipped up to the next 0xB0: any other byte, and a
//   0xB0 whose length field is too small to hold a packet type and the payload checksum.
// - The length field alone is not trusted: a stray 0xB0 followed by a plausible length would
//   otherwise swallow the real packets behind it. A framed packet is handed on only when its
//   envelope holds (start byte, end byte 0xF0, packet checksum); otherwise only its first byte
//   is skipped and the search goes on from the next 0xB0, so packets inside it are still found.
// - A packet still arriving waits for its rest, unless a whole intact packet has already
//   arrived after its start: then it was not a packet, and its first byte is skipped. (A payload
//   that carries a whole intact packet of its own inside it would be cut short by this; units
//   send no such thing.)
//
// Looking ahead is incremental: every later 0xB0 is looked at once when its header is in and, if
// its packet is not complete then, once more when it is. A stream arriving a byte at a time thus
// costs no more than one arriving in large reads.
//
// The payload checksum is left to whoever parses the packet, exactly as for a UDP datagram.
class TcpPacketFramer {
public:
    static constexpr unsigned char START_BYTE = CONFIG_START_BYTE;
    static constexpr unsigned char END_BYTE = CONFIG_END_BYTE;
    static constexpr int HEADER_LENGTH = CONFIG_HEADER_SIZE;   // up to and including the length field
    static constexpr int LENGTH_OFFSET = CONFIG_LENGTH_OFFSET; // big-endian payload length N
    static constexpr int ENVELOPE_LENGTH =
        CONFIG_ENVELOPE_OVERHEAD; // header + counter + packet checksum + end byte
    static constexpr int MIN_PAYLOAD_LENGTH = CONFIG_MIN_PAYLOAD_LENGTH; // packet type + payload checksum
    static constexpr int MAX_PACKET_LENGTH = CONFIG_MAX_PAYLOAD_LENGTH + ENVELOPE_LENGTH; // 65,557

    struct Result {
        QList<QByteArray> Packets; // complete packets, in stream order
        QList<QByteArray> Skipped; // runs of bytes that could not start a packet, in stream order
    };

    // Adds the bytes of one read and returns what they completed.
    Result Push(const QByteArray& bytes);
    // Forgets a partial packet (a new connection starts a new stream).
    void Clear();
    // Bytes kept for a packet that is not complete yet; never more than MAX_PACKET_LENGTH - 1.
    qsizetype PendingLength() const { return Pending.size(); }

    // Start byte, end byte and packet checksum of one whole packet (its length field included).
    static bool EnvelopeIntact(const QByteArray& packet);

private:
    // The same checks for the length bytes from the reader's position, without copying them.
    static bool EnvelopeIntactAt(const ByteReader& at, qsizetype length);
    // True when an intact packet starts after the packet start at offset head of Pending.
    bool IntactPacketAfter(qsizetype head);
    // Offsets below are counted from the start of the stream, so they survive the removal of
    // bytes from the front of Pending.
    qsizetype StreamOffset(qsizetype pendingOffset) const { return Consumed + pendingOffset; }

    QByteArray Pending;
    qsizetype Consumed = 0;                         // stream offset of Pending's first byte
    qsizetype ScannedUpTo = 0;                      // later start bytes before it have been looked at
    std::multimap<qsizetype, qsizetype> Incomplete; // end -> start of later packets still arriving
    std::set<qsizetype> IntactStarts;               // starts of later packets found intact
};
