#include "core/transport/SerialBatchBuffer.h"

#include "core/protocol/ByteReader.h"

QList<QByteArray> SerialBatchBuffer::Append(const QByteArray& bytes) {
    QList<QByteArray> full;
    QuietCountdown = QUIET_TICKS;
    ByteReader reader(bytes);
    while (!reader.atEnd()) {
        const qsizetype room = CAPACITY - Buffer.size();
        Buffer.append(reader.readBytes(qMin(room, reader.remaining())));
        if (Buffer.size() == CAPACITY) {
            full.append(Buffer);
            Buffer.clear();
        }
    }
    return full;
}

std::optional<QByteArray> SerialBatchBuffer::Tick() {
    if (QuietCountdown == 0)
        return std::nullopt;
    if (--QuietCountdown > 0)
        return std::nullopt;
    // Nothing arrived since the last full buffer was handed on: there is no batch to parse.
    if (Buffer.isEmpty())
        return std::nullopt;
    QByteArray batch;
    batch.swap(Buffer);
    return batch;
}
