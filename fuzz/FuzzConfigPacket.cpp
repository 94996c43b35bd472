// Config packets from a unit, through ParseConfig as UDP datagrams or as a TCP byte stream cut by
// the packet framer, from a unit never seen before or from the open unit (whose radio lists, logs
// and key payloads go on to their own parsers).
//
// Input: one flag byte, then the bytes.
//   bit 0  the packets come from the open unit (else from a new unit)
//   bit 1  the bytes are payloads (type byte and key entries) separated by FUZZ_PIECE_MARK, each
//          put in an intact envelope from the open unit's MAC, so the fuzzer spends its time on the
//          entries rather than on checksums; else the bytes are taken as they are
//   bit 2  TCP: the bytes go through the framer in pieces; else each packet is one datagram
//   bits 3-7  piece size - 1 for TCP (1 to 32 bytes a read)
#include "FuzzSupport.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/TcpPacketFramer.h"
#include "core/unit/UnitInfoClass.h"

namespace {

const QString UNIT_MAC = QStringLiteral("02-3C-A7-00-03-02");
const QString UNIT_IP = QStringLiteral("127.0.0.3");

QByteArray Envelope(UnitConfigHandlerClass& handler, const QByteArray& payload) {
    if (payload.isEmpty())
        return {};
    return handler.Envelope().BuildPacket(UNIT_MAC, static_cast<quint8>(payload.at(0)), QString(),
                                          payload.mid(1),
                                          CONFIG_MAX_PAYLOAD_LENGTH + CONFIG_ENVELOPE_OVERHEAD);
}

// What a unit answers a discovery with, so the unit is known and can be opened.
QByteArray DiscoveryPayload() {
    return QByteArray(1, static_cast<char>(CONFIG_RESPONSE)) +
           ConfigEnvelopeClass::KeyEntry(1, QByteArray::fromHex("7F000003")) +
           ConfigEnvelopeClass::KeyEntry(5, QByteArray::fromHex("023CA7000302")) +
           ConfigEnvelopeClass::KeyEntry(105, QByteArray("RDM32 Q7 Gateway v4.1.0")) +
           ConfigEnvelopeClass::KeyEntry(112, QByteArray::fromHex("00030100")) +
           ConfigEnvelopeClass::KeyEntry(117, QByteArray::fromHex("00015180")) +
           ConfigEnvelopeClass::KeyEntry(101, QByteArray("Fuzz site"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const quint8 flags = data[0];
    const bool fromOpenUnit = (flags & 1) != 0;
    const bool enveloped = (flags & 2) != 0;
    const bool tcp = (flags & 4) != 0;
    const int pieceSize = (flags >> 3) + 1;
    const QByteArray body = FuzzBytes(data + 1, size - 1);
    const int socketType = tcp ? UnitInfoClass::SOCKET_TCP : UnitInfoClass::SOCKET_UDP;
    {
        UnitConfigHandlerClass handler;
        if (fromOpenUnit) {
            handler.ParseConfig(Envelope(handler, DiscoveryPayload()), UNIT_IP, socketType);
            handler.SetCurrentUnit(handler.FindUnit(UNIT_MAC), QString());
        }
        QList<QByteArray> packets;
        if (enveloped) {
            for (const QByteArray& payload : FuzzSplit(body, FUZZ_PIECE_MARK))
                packets.append(Envelope(handler, payload));
        } else {
            packets.append(body);
        }
        if (tcp) {
            TcpPacketFramer framer;
            const QByteArray stream = packets.join();
            for (qsizetype at = 0; at < stream.size(); at += pieceSize)
                for (const QByteArray& packet : framer.Push(stream.mid(at, pieceSize)).Packets)
                    handler.ParseConfig(packet, UNIT_IP, socketType);
        } else {
            for (const QByteArray& packet : packets)
                handler.ParseConfig(packet, UNIT_IP, socketType);
        }
    }
    FuzzFinishInput();
    return 0;
}
