#pragma once

#include "core/cloud/transfer/FileTransfer.h"

#include <functional>
#include <memory>
#include <vector>

class FileReceiver;

// Keeps the transfers running in both directions, gives each its id (one counter for both), routes
// every FileData message to the transfer it belongs to and creates a sender when another client
// asks for a resource. It knows the cloud core only through the functions it is given, so tests
// and fuzzers can drive it with messages in memory.
class TransferManager {
public:
    // Sends one message to the peer; returns the MessageID it went out with, or -1 when nothing
    // could be sent.
    using SendFunction =
        std::function<int(const QString& peer, int code, CloudJson::Ptr params, const QString& ackId)>;
    // 0 with a stream: send it; 1: accepted, no data yet; anything else: deny.
    using IncomingRequestFunction =
        std::function<int(const QString& resourceId, const QString& peer, const QString& sessionId,
                          std::unique_ptr<QIODevice>& stream, const QString& newId)>;
    using StatusFunction = std::function<void(FileTransfer& transfer)>;
    using LogFunction = std::function<void(const QString& text)>;

    TransferManager(SendFunction send, LogFunction log);
    ~TransferManager();

    IncomingRequestFunction OnIncomingRequest;
    StatusFunction OnTransferStatus;

    // Starts a download of the resource from the peer. The receiver reports through
    // OnTransferStatus like any other; it is returned while it runs, null when it ended at once
    // (the request could not be sent).
    FileReceiver* RequestFile(const QString& peer, const QString& resourceId, const QString& sessionId,
                              std::unique_ptr<QIODevice> stream, const QString& targetPath = QString());

    // One FileData message; true when a transfer answered it itself (no Ack needed).
    bool HandleFileData(const QString& peer, const QString& command, const cJSON* params,
                        const QString& messageId, const QString& ackId = QString());

    // The message layer gave up on this message: the transfer waiting for it is aborted.
    void MessageDropped(int messageId);

    const std::vector<std::unique_ptr<FileTransfer>>& Transfers() const { return Active; }
    int NextId() const { return Counter; }

    // For the transfers.
    int SendMessage(const QString& peer, int code, CloudJson::Ptr params, const QString& ackId);
    void Log(const QString& text) const;

private:
    FileTransfer* NewSender(const FileDataMessage& message);
    // Reports the transfer and, when it has finished, removes and releases it.
    void Report(FileTransfer* transfer);
    void CallGuarded(const std::function<void()>& work);

    SendFunction Sender;
    LogFunction Logger;
    int Counter = 0;
    std::vector<std::unique_ptr<FileTransfer>> Active;
};
