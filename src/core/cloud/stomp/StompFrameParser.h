#pragma once

#include "core/cloud/stomp/TStompFrame.h"

#include <memory>

// Taking frames off the front of the broker's byte stream.
namespace StompFrameParser {

// A counted body may be this long at most; the receive buffer may hold one such frame and its
// header lines, nothing more. A peer that sends more without ending a frame is broken.
inline constexpr qsizetype MAX_BODY = 16 * 1024 * 1024;
inline constexpr qsizetype MAX_BUFFER = MAX_BODY + 64 * 1024;

struct Result {
    enum Status { Ok, Incomplete, Malformed };
    Status Outcome = Incomplete;
    std::unique_ptr<TStompFrame> Frame; // set for Ok
    QByteArray Error;                   // set for Malformed
};

// Takes one frame from the front of buffer. Ok: the frame and buffer shortened past it.
// Incomplete: buffer unchanged except that line ends left between frames are dropped.
// Malformed: buffer unchanged and Error says why; the stream cannot be trusted any more.
//
// scanFrom, when given, remembers how far an uncounted body was already searched for its end, so a
// large body arriving in many reads is not searched from its start every time; keep it with the
// buffer and reset it to 0 whenever the buffer is cleared.
Result CreateFrame(QByteArray& buffer, qsizetype* scanFrom = nullptr);

// The value of a "content-length" header: decimal digits only, at most MAX_BODY. -1 otherwise.
qsizetype ParseContentLength(const QByteArray& text);

} // namespace StompFrameParser
