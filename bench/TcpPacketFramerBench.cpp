// How fast the TCP framer cuts a stream into packets, for ordinary replies and for the worst case
// of its look-ahead: a largest packet whose payload is all start bytes, each of them looking like
// the header of another packet, arriving one byte per read.
#include "core/protocol/ByteWriter.h"
#include "core/transport/TcpPacketFramer.h"
#include "support/BenchMain.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

// A config reply with a valid envelope around the given body.
QByteArray Packet(const QByteArray& body) {
    const qsizetype length =
        TcpPacketFramer::ENVELOPE_LENGTH + TcpPacketFramer::MIN_PAYLOAD_LENGTH + body.size();
    ByteWriter writer(length);
    writer.writeU8(TcpPacketFramer::START_BYTE);
    writer.writeBytes(QByteArray::fromHex("023CA7000101") + QByteArray(8, '\0'));
    writer.writeU16BE(static_cast<quint16>(1 + body.size() + 2));
    writer.writeU8(0x04);
    writer.writeBytes(body);
    writer.writeU16BE(
        writer.sum16(TcpPacketFramer::HEADER_LENGTH, writer.size() - TcpPacketFramer::HEADER_LENGTH));
    writer.writeU16BE(1);
    writer.writeU16BE(writer.sum16(0, writer.size()));
    writer.writeU8(TcpPacketFramer::END_BYTE);
    return writer.bytes();
}

void Frame(benchmark::State& state, const QByteArray& stream, qsizetype readSize, qsizetype expected) {
    for (auto _ : state) {
        TcpPacketFramer framer;
        qsizetype packets = 0;
        for (qsizetype at = 0; at < stream.size(); at += readSize)
            packets += framer.Push(stream.mid(at, readSize)).Packets.size();
        if (packets != expected)
            state.SkipWithError("packets lost");
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// A hundred replies of about 1,300 bytes, read the way a LAN delivers them.
void BM_OrdinaryReplies(benchmark::State& state) {
    QByteArray stream;
    for (int i = 0; i < 100; ++i)
        stream += Packet(QByteArray(1300, char('a' + i % 26)));
    Frame(state, stream, 1460, 100);
}
BENCHMARK(BM_OrdinaryReplies);

void BM_LargestPacketOfStartBytes(benchmark::State& state) {
    const QByteArray stream =
        Packet(QByteArray(TcpPacketFramer::MAX_PACKET_LENGTH - TcpPacketFramer::ENVELOPE_LENGTH -
                              TcpPacketFramer::MIN_PAYLOAD_LENGTH,
                          char(0xB0)));
    Frame(state, stream, state.range(0), 1);
}
BENCHMARK(BM_LargestPacketOfStartBytes)->Arg(1)->Arg(1460)->Unit(benchmark::kMillisecond);

} // namespace

UNITSCOPE_BENCHMARK_MAIN()
