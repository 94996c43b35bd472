// Bytes from a serial device: gathered into batches as the serial line delivers them, cut into text
// lines, polls and reply frames (a reply cut at the end of a batch waits for its rest, as the
// transport does it), and the replies handed to the serial device protocol: the identity reply
// that opens a device, then the item replies of its read sequence.
//
// Input: one flag byte, then the bytes. Bits 0-4 are the read size - 1 (1 to 32 bytes a read);
// FUZZ_PIECE_MARK in the bytes stands for a quiet line, which closes the batch.
#include "FuzzSupport.h"
#include "core/app/MainClass.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/SerialBatchBuffer.h"
#include "core/transport/SerialFrameParser.h"

namespace {

// The program's services, made once: a new set for every input would cost more than the input.
struct SerialSide {
    MainClass Main{MainClass::Options{QDir::currentPath() + QStringLiteral("/work"), {}}};
    SerialDeviceProtocolClass* Protocol = nullptr;

    SerialSide() {
        Main.CreateTransport();
        Protocol = &SerialDeviceProtocolClass::Of(Main.ConfigHandler(), Main.Transport());
    }
};

SerialSide* Side = nullptr;

void Deliver(SerialBatchBuffer& buffer, const QByteArray& batch) {
    const QList<SerialFrameItem> items = SerialFrameParser::Parse(batch);
    for (const SerialFrameItem& item : items)
        if (item.Type == SerialFrameItem::Kind::Reply)
            Q_EMIT Side->Main.Transport().serialFrameReceived(item.Frame);
    if (!items.isEmpty() && items.last().Type == SerialFrameItem::Kind::CutOff)
        buffer.CarryOver(batch.mid(items.last().Position));
    else if (!items.isEmpty() && items.last().Type == SerialFrameItem::Kind::Reply &&
             items.last().TrailerMissing)
        buffer.OweTrailer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int readSize = (data[0] & 0x1F) + 1;
    if (Side == nullptr)
        Side = new SerialSide;
    UnitConfigHandlerClass& handler = Side->Main.ConfigHandler();
    handler.ClearCurrentUnit();
    handler.ClearUnits();
    Side->Protocol->Detector().Start();

    SerialBatchBuffer buffer;
    for (const QByteArray& burst : FuzzSplit(FuzzBytes(data + 1, size - 1), FUZZ_PIECE_MARK)) {
        for (qsizetype at = 0; at < burst.size(); at += readSize)
            for (const QByteArray& batch : buffer.Append(burst.mid(at, readSize)))
                Deliver(buffer, batch);
        for (int tick = 0; tick < SerialBatchBuffer::QUIET_TICKS; ++tick)
            if (const std::optional<QByteArray> batch = buffer.Tick())
                Deliver(buffer, *batch);
    }
    Side->Protocol->Detector().Stop();
    FuzzFinishInput();
    return 0;
}
