#pragma once

#include "core/cloud/transfer/FileTransfer.h"

// The receiving end: asks for a resource with "GET", then one "NEXT" per chunk, "RESEND" for a
// damaged one, and "CLOSE" at the end. A chunk counts only when it comes from the peer asked,
// answers the request still open, checks out and fits in the announced size; the resource is
// complete only when the CRC over all bytes matches and the byte count equals TotalSize.
//
// With a target path the stream is the file "<target>.part": it is renamed over the target only
// when the transfer completed, and removed otherwise, so a failed download never touches a file
// already there.
class FileReceiver : public FileTransfer {
public:
    using FileTransfer::FileTransfer;

    bool Match(const FileDataMessage& message) const override;
    int Handle(const FileDataMessage& message) override;
    bool IsReceiver() const override { return true; }

    // Sends "GET"; false when it could not be sent (State 6 then).
    bool Start(const QString& peer);

    // Download file handling (see above); PartPath() is where the bytes go meanwhile.
    void SetTargetPath(const QString& path) { TargetPath = path; }
    const QString& Target() const { return TargetPath; }
    static QString PartPath(const QString& target) { return target + QStringLiteral(".part"); }
    // Closes the stream and puts the file in place (complete) or removes the part (otherwise).
    // Called once, when the transfer has finished.
    void FinishFile();

private:
    bool AcceptChunk(const FileDataMessage& message);
    void SendToSender(const char* status, int code);
    void EndWith(int state, const QString& reason);

    bool Started = false; // "START" arrived
    QString TargetPath;
};
