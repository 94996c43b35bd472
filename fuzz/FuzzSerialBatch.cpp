// Bytes from a serial device: gathered into batches as the serial line delivers them, cut into text
// lines, polls and reply frames, and the replies handed to whatever listens for serial frames (the
// device detector, and the device protocol once a device is open).
//
// Input: one flag byte, then the bytes. Bits 0-4 are the read size - 1 (1 to 32 bytes a read);
// FUZZ_PIECE_MARK in the bytes stands for a quiet line, which closes the batch.
#include "FuzzSupport.h"
#include "core/app/MainClass.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/transport/SerialBatchBuffer.h"
#include "core/transport/SerialFrameParser.h"

namespace {

// The program's services, made once: a new set for every input would cost more than the input.
struct SerialSide {
    MainClass Main{MainClass::Options{QDir::currentPath() + QStringLiteral("/work"), {}}};
    SerialDeviceDetector* Detector = nullptr;

    SerialSide() {
        Main.CreateTransport();
        Detector = new SerialDeviceDetector(Main.Transport(), Main.ConfigHandler(), &Main);
    }
};

SerialSide* Side = nullptr;

void Deliver(const QByteArray& batch) {
    for (const SerialFrameItem& item : SerialFrameParser::Parse(batch))
        if (item.Type == SerialFrameItem::Kind::Reply)
            Q_EMIT Side->Main.Transport().serialFrameReceived(item.Frame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartCore();
    Side = new SerialSide;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int readSize = (data[0] & 0x1F) + 1;
    UnitConfigHandlerClass& handler = Side->Main.ConfigHandler();
    handler.ClearCurrentUnit();
    handler.ClearUnits();
    Side->Detector->Start();

    SerialBatchBuffer buffer;
    for (const QByteArray& burst : FuzzSplit(FuzzBytes(data + 1, size - 1), FUZZ_PIECE_MARK)) {
        for (qsizetype at = 0; at < burst.size(); at += readSize)
            for (const QByteArray& batch : buffer.Append(burst.mid(at, readSize)))
                Deliver(batch);
        for (int tick = 0; tick < SerialBatchBuffer::QUIET_TICKS; ++tick)
            if (const std::optional<QByteArray> batch = buffer.Tick())
                Deliver(*batch);
    }
    Side->Detector->Stop();
    FuzzFinishInput();
    return 0;
}
