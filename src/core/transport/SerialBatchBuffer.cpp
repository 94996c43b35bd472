#include "core/transport/SerialBatchBuffer.h"

#include "core/protocol/ByteReader.h"

QList<QByteArray> SerialBatchBuffer::Append(const QByteArray& bytes) {
    QList<QByteArray> full;
    QuietCountdown = QUIET_TICKS;
    // The line is talking again: a carried tail now waits for the quiet time like any batch.
    CarryPending = false;
    ByteReader reader(bytes);
    if (TrailerOwed && !bytes.isEmpty()) {
        reader.skip(1);
        TrailerOwed = false;
    }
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

void SerialBatchBuffer::CarryOver(const QByteArray& tail) {
    if (tail.isEmpty())
        return;
    // A reply that cannot complete within the buffer is not kept.
    if (tail.size() + Buffer.size() >= CAPACITY)
        return;
    Buffer.prepend(tail);
    CarryPending = QuietCountdown == 0;
}

void SerialBatchBuffer::OweTrailer() {
    // Bytes after the reply may already wait in the buffer (a burst that filled it): the first is
    // the trailing byte.
    if (!Buffer.isEmpty()) {
        Buffer.remove(0, 1);
        return;
    }
    TrailerOwed = true;
    CarryPending = true;
}

qsizetype SerialBatchBuffer::ExpireCarry() {
    if (!CarryPending)
        return 0;
    const qsizetype dropped = Buffer.size();
    Buffer.clear();
    TrailerOwed = false;
    CarryPending = false;
    return dropped;
}

std::optional<QByteArray> SerialBatchBuffer::Tick() {
    if (QuietCountdown == 0 || --QuietCountdown > 0)
        return std::nullopt;
    // Nothing arrived since the last full buffer was handed on: there is no batch to parse.
    if (Buffer.isEmpty())
        return std::nullopt;
    QByteArray batch;
    batch.swap(Buffer);
    return batch;
}
