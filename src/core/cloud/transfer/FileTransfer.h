#pragma once

#include "core/cloud/core/CloudJson.h"

#include <QIODevice>
#include <QString>
#include <boost/crc.hpp>
#include <memory>

class TransferManager;

// One FileData message as the transfers see it.
struct FileDataMessage {
    QString Peer;    // SourceID of the client that sent it
    QString Command; // "Request.FileData", "Response.FileData" or "Post.FileData"
    const cJSON* Params = nullptr;
    QString MessageID; // of a request or post
    QString AckID;     // of a response: the request it answers
    QString Param(const char* name) const { return CloudJson::Text(Params, name); }
};

// What both ends of a transfer share: the resource, the two ids, the running CRC over every byte
// that went through, and the stream the bytes are read from or written to.
class FileTransfer {
public:
    enum : int {
        STATE_NEW = 0,
        STATE_WAITING = 1, // a sender with no data yet
        STATE_ACTIVE = 2,
        STATE_LAST_READ = 3, // a sender has read and sent its last chunk
        STATE_COMPLETE = 4,
        STATE_CRC_FAILED = 5,
        STATE_ABORTED = 6,
    };
    // Message codes of the cloud core.
    static constexpr int CODE_REQUEST = 106;
    static constexpr int CODE_RESPONSE = 510;
    static constexpr int CODE_POST = 1011;
    // Handle results.
    static constexpr int ANSWERED = 0;
    static constexpr int HANDLED = 1;

    FileTransfer(TransferManager& manager, QString ownId, QString resourceId, QString sessionId,
                 std::unique_ptr<QIODevice> stream);
    virtual ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    virtual bool Match(const FileDataMessage& message) const = 0;
    virtual int Handle(const FileDataMessage& message) = 0;
    virtual void Spare() {}
    // Only an active transfer aborts: the peer hears "ABORT" and the transfer ends in State 6.
    virtual void Abort();
    // The message layer gave up on a message of this transfer: it ends as aborted.
    virtual void MessageDropped();
    virtual bool IsReceiver() const = 0;

    bool Finished() const { return State >= STATE_COMPLETE; }
    // The transfer's last request or post still waiting for its answer, or -1.
    int PendingMessageId() const { return PendingMessage; }

    int State = STATE_NEW;
    QString ResourceID;
    QString Peer;
    QString OwnID;
    QString PeerID;
    QString SessionID;
    boost::crc_32_type RunningCrc;
    quint32 TotalSize = 0;
    quint64 Completed = 0;
    std::unique_ptr<QIODevice> Stream;
    // Why the transfer failed, in plain words, for the windows and the command line.
    QString Reason;

protected:
    // Sends one message to Peer; false when the cloud core could not send it (no live peer).
    bool Send(int code, CloudJson::Ptr params, const QString& ackId = QString());
    // A request or post whose loss must end the transfer.
    bool SendTracked(int code, CloudJson::Ptr params);
    void Log(const QString& text) const;
    CloudJson::Ptr Params() const;
    void SendAbort();

    TransferManager& Manager;
    int PendingMessage = -1;
};
