#pragma once

#include "core/cloud/transfer/FileTransfer.h"

#include <QByteArray>

// The sending end: answers "GET" with "START" and the size, each "NEXT" with the next chunk
// ("DATA", or "END" with the CRC over the whole resource for the last one) and "RESEND" with the
// current chunk again.
class FileSender : public FileTransfer {
public:
    FileSender(TransferManager& manager, QString ownId, QString resourceId, QString sessionId,
               std::unique_ptr<QIODevice> stream);

    bool Match(const FileDataMessage& message) const override;
    int Handle(const FileDataMessage& message) override;
    bool IsReceiver() const override { return false; }

    QByteArray Chunk; // hexadecimal text of the current chunk
    quint32 PlainSize = 0;
    quint32 ChunkCrc = 0;

private:
    bool NextChunk();
    void SendChunk(const QString& ackId);
};
