#include "core/cloud/stomp/StompFrameParser.h"

namespace StompFrameParser {

qsizetype ParseContentLength(const QByteArray& text) {
    // Digits only: no sign, no blanks, no hexadecimal, and never more than fits the limit, so the
    // length plus its terminator cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    qsizetype value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= MAX_BODY ? value : -1;
}

namespace {

// Line ends between frames (a keep-alive LF, or CR LF from a lenient peer) carry nothing.
// A CR at the very end stays: its LF may still be on the way.
void DropFrameSeparators(QByteArray& buffer, qsizetype* scanFrom) {
    qsizetype skip = 0;
    while (skip < buffer.size()) {
        if (buffer.at(skip) == '\n') {
            ++skip;
        } else if (buffer.at(skip) == '\r') {
            if (skip + 1 >= buffer.size())
                break;
            if (buffer.at(skip + 1) != '\n')
                break;
            skip += 2;
        } else {
            break;
        }
    }
    if (skip > 0) {
        buffer.remove(0, skip);
        if (scanFrom != nullptr)
            *scanFrom = 0;
    }
}

Result Malformed(const char* reason) {
    Result result;
    result.Outcome = Result::Malformed;
    result.Error = reason;
    return result;
}

Result Incomplete(const QByteArray& buffer) {
    // Waiting is only worth it while a legal frame could still complete.
    if (buffer.size() > MAX_BUFFER)
        return Malformed("frame too large");
    return Result{};
}

} // namespace

Result CreateFrame(QByteArray& buffer, qsizetype* scanFrom) {
    DropFrameSeparators(buffer, scanFrom);
    if (buffer.isEmpty())
        return Result{};

    auto frame = std::make_unique<TStompFrame>();
    qsizetype position = 0;
    qsizetype lineEnd = buffer.indexOf('\n', position);
    if (lineEnd < 0)
        return Incomplete(buffer);
    frame->Command = buffer.mid(position, lineEnd - position);
    position = lineEnd + 1;

    for (;;) {
        lineEnd = buffer.indexOf('\n', position);
        if (lineEnd < 0)
            return Incomplete(buffer);
        const qsizetype length = lineEnd - position;
        if (length == 0) {
            position = lineEnd + 1;
            break;
        }
        const qsizetype colon = buffer.indexOf(':', position);
        if (colon < 0 || colon >= lineEnd)
            return Malformed("header line error");
        frame->Add(buffer.mid(position, colon - position), buffer.mid(colon + 1, lineEnd - colon - 1));
        position = lineEnd + 1;
    }

    const QByteArray contentLength = frame->GetValue("content-length");
    if (!contentLength.isEmpty()) {
        const qsizetype count = ParseContentLength(contentLength);
        if (count < 0)
            return Malformed("content-length is not a decimal number up to 16 MiB");
        if (buffer.size() - position < count + 2)
            return Incomplete(buffer);
        if (buffer.at(position + count) != '\0' || buffer.at(position + count + 1) != '\n')
            return Malformed("frame ending error");
        frame->Body = buffer.mid(position, count);
        buffer.remove(0, position + count + 2);
    } else {
        // The search may resume where the last one stopped, one byte back for a NUL whose LF had
        // not arrived yet.
        qsizetype from = position;
        if (scanFrom != nullptr && *scanFrom - 1 > from)
            from = *scanFrom - 1;
        qsizetype end = -1;
        for (;;) {
            end = buffer.indexOf('\0', from);
            if (end < 0 || end + 1 >= buffer.size() || buffer.at(end + 1) == '\n')
                break;
            from = end + 1;
        }
        if (end < 0 || end + 1 >= buffer.size()) {
            if (scanFrom != nullptr)
                *scanFrom = buffer.size();
            return Incomplete(buffer);
        }
        frame->Body = buffer.mid(position, end - position);
        buffer.remove(0, end + 2);
    }
    if (scanFrom != nullptr)
        *scanFrom = 0;
    Result result;
    result.Outcome = Result::Ok;
    result.Frame = std::move(frame);
    return result;
}

} // namespace StompFrameParser
