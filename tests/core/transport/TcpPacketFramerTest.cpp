#include "core/transport/TcpPacketFramer.h"

#include "core/transport/TransportTestPackets.h"
#include "support/ByteLiterals.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A discovery-sized reply and a smaller one; neither holds 0xB0 after its start byte, so the
// cases below know exactly where a resync lands.
const QByteArray P1 = MakeConfigPacket(0x04, QByteArray::fromHex("00010006414243444546"), 7);
const QByteArray P2 = MakeConfigPacket(0x03, QByteArray(), 8);

struct FramerCase {
    const char* Name;
    QList<QByteArray> Reads;
    QList<QByteArray> Packets;
    QList<QByteArray> Skipped;
    qsizetype Pending;
};

struct Collected {
    QList<QByteArray> Packets;
    QList<QByteArray> Skipped;
};

Collected PushAll(TcpPacketFramer& framer, const QList<QByteArray>& reads) {
    Collected all;
    for (const QByteArray& read : reads) {
        const TcpPacketFramer::Result result = framer.Push(read);
        all.Packets += result.Packets;
        all.Skipped += result.Skipped;
    }
    return all;
}

QByteArray Corrupted(QByteArray packet, qsizetype offset) {
    packet[offset] = char(packet[offset] ^ 0x5A);
    return packet;
}

// What a stray 0xB0 can look like: a whole plausible header, claiming a payload of the given length.
QByteArray JunkHeader(int payloadLength) {
    return WithLengthField(P1, payloadLength).left(TcpPacketFramer::HEADER_LENGTH);
}

} // namespace

TEST(TcpPacketFramerTest, TestPacketsHaveNoStrayStartByte) {
    ASSERT_EQ(P1.indexOf(char(0xB0), 1), -1);
    ASSERT_EQ(P2.indexOf(char(0xB0), 1), -1);
}

TEST(TcpPacketFramerTest, FramesTheStreamByTheLengthField) {
    const QByteArray shortLie = WithLengthField(P1, 3);  // says 25 bytes, P1 is longer
    const QByteArray longLie = WithLengthField(P1, 200); // says 222 bytes
    const QList<FramerCase> cases = {
        {"one packet in one read", {P1}, {P1}, {}, 0},
        {"two packets in one read", {P1 + P2}, {P1, P2}, {}, 0},
        {"one packet in three reads", {P1.left(5), P1.mid(5, 20), P1.mid(25)}, {P1}, {}, 0},
        {"second packet split over reads", {P1 + P2.left(10), P2.mid(10)}, {P1, P2}, {}, 0},
        {"garbage before the start byte", {Hex("010203") + P1}, {P1}, {Hex("010203")}, 0},
        {"garbage between packets, split",
         {P1 + Hex("AA"), Hex("BB") + P2},
         {P1, P2},
         {Hex("AA"), Hex("BB")},
         0},
        {"only garbage", {Hex("00FF7F")}, {}, {Hex("00FF7F")}, 0},
        {"header not complete", {P1.left(16)}, {}, {}, 16},
        {"start byte with too small a length",
         {WithLengthField(P1, 2).left(17) + P2},
         {P2},
         {WithLengthField(P1, 2).left(17)},
         0},
        // The length field is not trusted on its own: a framed packet must pass the envelope checks,
        // and one that does not loses only its first byte.
        {"length shorter than the packet", {shortLie + P2}, {P2}, {shortLie}, 0},
        {"length longer than the packet, a packet behind it", {longLie + P2}, {P2}, {longLie}, 0},
        {"length longer than the packet, completed with filler",
         {longLie + P2, QByteArray(222 - longLie.size() - P2.size(), 'x') + P1},
         {P2, P1},
         {longLie, QByteArray(222 - longLie.size() - P2.size(), 'x')},
         0},
        {"packet checksum wrong",
         {Corrupted(P1, P1.size() - 2) + P2},
         {P2},
         {Corrupted(P1, P1.size() - 2)},
         0},
        {"end byte wrong", {Corrupted(P1, P1.size() - 1) + P2}, {P2}, {Corrupted(P1, P1.size() - 1)}, 0},
        {"length wrong by one",
         {WithLengthField(P1, P1.size() - 21) + P2},
         {P2},
         {WithLengthField(P1, P1.size() - 21)},
         0},
        {"counter changed without the checksum",
         {Corrupted(P1, P1.size() - 4) + P2},
         {P2},
         {Corrupted(P1, P1.size() - 4)},
         0},
        // A packet still arriving waits, however much junk came before it.
        {"partial packet after junk waits",
         {JunkHeader(0x0400) + P1.left(30)},
         {},
         {},
         JunkHeader(0x0400).size() + 30},
        {"partial packet after junk, completed",
         {JunkHeader(0x0400) + P1.left(30), P1.mid(30) + P2},
         {P1, P2},
         {JunkHeader(0x0400)},
         0},
        {"junk header at the end waits for the next packet",
         {P1 + JunkHeader(0xFFFF), P2},
         {P1, P2},
         {JunkHeader(0xFFFF)},
         0},
    };
    for (const FramerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TcpPacketFramer framer;
        const Collected all = PushAll(framer, c.Reads);
        EXPECT_EQ(all.Packets, c.Packets);
        EXPECT_EQ(all.Skipped, c.Skipped);
        EXPECT_EQ(framer.PendingLength(), c.Pending);
    }
}

TEST(TcpPacketFramerTest, ByteByByteEachPacketCompletesAtItsLastByte) {
    const QByteArray stream = P1 + P2 + P1;
    const QList<qsizetype> ends = {P1.size(), P1.size() + P2.size(), stream.size()};
    TcpPacketFramer framer;
    QList<QByteArray> packets;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const TcpPacketFramer::Result result = framer.Push(stream.mid(i, 1));
        EXPECT_TRUE(result.Skipped.isEmpty()) << "at byte " << i;
        if (ends.contains(i + 1))
            EXPECT_EQ(result.Packets.size(), 1) << "at byte " << i;
        else
            EXPECT_TRUE(result.Packets.isEmpty()) << "at byte " << i;
        packets += result.Packets;
    }
    EXPECT_EQ(packets, (QList<QByteArray>{P1, P2, P1}));
    EXPECT_EQ(framer.PendingLength(), 0);
}

TEST(TcpPacketFramerTest, EverySplitPointGivesThePacketOnce) {
    for (qsizetype split = 0; split <= P1.size(); ++split) {
        SCOPED_TRACE(split);
        TcpPacketFramer framer;
        const Collected all = PushAll(framer, {P1.left(split), P1.mid(split)});
        EXPECT_EQ(all.Packets, QList<QByteArray>{P1});
        EXPECT_TRUE(all.Skipped.isEmpty());
        EXPECT_EQ(framer.PendingLength(), 0);
    }
}

TEST(TcpPacketFramerTest, LargestPacketArrivesWhole) {
    const QByteArray big = MakeConfigPacket(0x04, QByteArray(65535 - 3, 'k'));
    ASSERT_EQ(big.size(), TcpPacketFramer::MAX_PACKET_LENGTH);
    TcpPacketFramer framer;
    QList<QByteArray> packets;
    qsizetype mostPending = 0;
    for (qsizetype i = 0; i < big.size(); ++i) {
        packets += framer.Push(big.mid(i, 1)).Packets;
        mostPending = qMax(mostPending, framer.PendingLength());
    }
    EXPECT_EQ(packets, QList<QByteArray>{big});
    EXPECT_LT(mostPending, TcpPacketFramer::MAX_PACKET_LENGTH);
    EXPECT_EQ(framer.PendingLength(), 0);
}

TEST(TcpPacketFramerTest, ALyingMaximumLengthIsSkippedOnceItsBytesAreIn) {
    // A start byte claiming the largest payload, then far more bytes than that in one read: the
    // claimed packet fails its envelope, so everything is skipped and nothing waits.
    const QByteArray read = WithLengthField(P1, 0xFFFF) + QByteArray(100000, 'z');
    TcpPacketFramer framer;
    const TcpPacketFramer::Result result = framer.Push(read);
    EXPECT_TRUE(result.Packets.isEmpty());
    EXPECT_EQ(result.Skipped, QList<QByteArray>{read});
    EXPECT_EQ(framer.PendingLength(), 0);
}

TEST(TcpPacketFramerTest, JunkThatLooksLikeAHeaderNeverHoldsUpRealPackets) {
    // Stray headers claiming lengths from small to the largest, between, before and after real
    // packets. Whatever the reads look like, every real packet is handed on, in order, in the
    // read that brings its last byte.
    const QByteArray stream = JunkHeader(0xFFFF) + P1 + JunkHeader(40) + Hex("B0B0") + P2 +
                              JunkHeader(0x0400).left(9) + P1 + JunkHeader(300) + P2 + JunkHeader(0x8000);
    QList<qsizetype> ends;
    for (qsizetype from = 0;;) {
        const qsizetype p1 = stream.indexOf(P1, from);
        const qsizetype p2 = stream.indexOf(P2, from);
        if (p1 < 0 && p2 < 0)
            break;
        const bool first = p2 < 0 || (p1 >= 0 && p1 < p2);
        from = first ? p1 + P1.size() : p2 + P2.size();
        ends.append(from);
    }
    ASSERT_EQ(ends.size(), 4);

    for (const qsizetype readSize : {qsizetype(1), qsizetype(7), qsizetype(64), stream.size()}) {
        SCOPED_TRACE(readSize);
        TcpPacketFramer framer;
        QList<QByteArray> packets;
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            const qsizetype end = qMin(stream.size(), at + readSize);
            const TcpPacketFramer::Result result = framer.Push(stream.mid(at, readSize));
            packets += result.Packets;
            qsizetype completed = 0;
            for (qsizetype e : ends)
                completed += e <= end ? 1 : 0;
            EXPECT_EQ(packets.size(), completed) << "after byte " << end;
        }
        EXPECT_EQ(packets, (QList<QByteArray>{P1, P2, P1, P2}));
        // Only the trailing junk header is left, waiting for a packet that shows it up.
        EXPECT_EQ(framer.PendingLength(), TcpPacketFramer::HEADER_LENGTH);
    }
}

TEST(TcpPacketFramerTest, RandomJunkAndReadsNeverCostARealPacket) {
    // Real packets (some with start bytes in their payload) between runs of junk rich in start
    // bytes and stray headers of any length, read in pieces of random size: every real packet
    // comes out once, in order, in the read that brings its last byte.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 200; ++round) {
        QByteArray stream;
        QList<QByteArray> real;
        QList<qsizetype> ends;
        for (int part = 0; part < 6; ++part) {
            const int junkKind = random.bounded(3);
            if (junkKind == 1)
                stream += JunkHeader(random.bounded(TcpPacketFramer::MIN_PAYLOAD_LENGTH, 0x10000));
            for (int i = random.bounded(junkKind == 2 ? 40 : 0, 41); i > 0; --i)
                stream += char(random.bounded(4) == 0 ? 0xB0 : random.bounded(256));
            QByteArray body(random.bounded(0, 300), '\0');
            for (char& c : body)
                c = char(random.bounded(8) == 0 ? 0xB0 : random.bounded(256));
            real.append(MakeConfigPacket(0x04, body, static_cast<quint16>(round)));
            stream += real.last();
            ends.append(stream.size());
        }
        TcpPacketFramer framer;
        QList<QByteArray> packets;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype end = qMin(stream.size(), at + random.bounded(1, 200));
            packets += framer.Push(stream.mid(at, end - at)).Packets;
            at = end;
            ASSERT_EQ(packets.size(),
                      std::count_if(ends.begin(), ends.end(), [&](qsizetype e) { return e <= end; }))
                << "round " << round << ", after byte " << end;
        }
        ASSERT_EQ(packets, real) << "round " << round;
    }
}

TEST(TcpPacketFramerTest, ClearDropsAPartialPacket) {
    TcpPacketFramer framer;
    framer.Push(P1.left(30));
    framer.Clear();
    const TcpPacketFramer::Result result = framer.Push(P2);
    EXPECT_EQ(result.Packets, QList<QByteArray>{P2});
    EXPECT_TRUE(result.Skipped.isEmpty());
}
