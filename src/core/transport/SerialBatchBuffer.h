#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// Gathers serial bytes into batches. A device sends a frame as a burst, so a batch is closed
// once the line has been quiet for QUIET_TICKS ticks of the 1 ms batch timer; every new byte
// starts the count again.
//
// A burst longer than the buffer is not cut down: the full buffer is closed as a batch of its
// own at once and the bytes after it start the next one, so no received byte is lost.
//
// A slow USB adapter may pause inside a reply for longer than the quiet time. The part that
// arrived is then handed back (CarryOver) and put in front of the next batch; the missing trailing
// byte of a reply whose value was complete is remembered (OweTrailer) and skipped when it comes,
// so it is never taken for the start of a frame. The owner forgets either (ExpireCarry) once the line
// has been quiet for STALE_MS: the rest is not coming.
class SerialBatchBuffer {
public:
    static constexpr int CAPACITY = 16384;
    static constexpr int QUIET_TICKS = 10;
    static constexpr int STALE_MS = 200;

    // Adds received bytes; returns the batches closed because the buffer filled up.
    QList<QByteArray> Append(const QByteArray& bytes);
    // One tick of the batch timer; returns the batch when this tick ends the quiet time.
    std::optional<QByteArray> Tick();
    // True while a quiet time is running (the timer has work to do).
    bool Waiting() const { return QuietCountdown > 0; }
    qsizetype Count() const { return Buffer.size(); }

    // The incomplete reply at the end of the batch just parsed: it starts the next batch. A tail
    // that could not complete within the buffer is dropped at once.
    void CarryOver(const QByteArray& tail);
    // The batch just parsed ended with a whole reply but without its trailing byte.
    void OweTrailer();
    // True while a carried tail or an owed trailing byte waits for the line to talk again.
    bool Carrying() const { return CarryPending; }
    // Drops what is carried; returns the number of bytes dropped.
    qsizetype ExpireCarry();

private:
    QByteArray Buffer;
    int QuietCountdown = 0;
    bool CarryPending = false;
    bool TrailerOwed = false;
};
