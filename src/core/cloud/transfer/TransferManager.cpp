/*
 * Owns every live transfer in Active and is the only path between the transfers and the message
 * layer. HandleFileData routes an incoming FileData message to the first transfer that matches, or
 * creates a sender for an unmatched GET. MessageDropped hands a lost tracked message to its
 * transfer. Both routes end in Report, which takes a finished transfer out of Active, lets a
 * receiver place or delete its file, then calls OnTransferStatus. Callbacks run inside
 * CallGuarded, so an exception they throw is logged instead of propagating.
 */
#include "core/cloud/transfer/TransferManager.h"

#include "core/cloud/transfer/FileReceiver.h"
#include "core/cloud/transfer/FileSender.h"

#include <exception>

TransferManager::TransferManager(SendFunction send, LogFunction log)
    : Sender(std::move(send)), Logger(std::move(log)) {}

TransferManager::~TransferManager() = default;

int TransferManager::SendMessage(const QString& peer, int code, CloudJson::Ptr params, const QString& ackId) {
    // Without a send function every send returns -1, which SendTracked treats as an unreachable
    // peer.
    return Sender ? Sender(peer, code, std::move(params), ackId) : -1;
}

void TransferManager::Log(const QString& text) const {
    if (Logger)
        Logger(text);
}

void TransferManager::CallGuarded(const std::function<void()>& work) {
    // The address of the handler stands in for the code address of the failure.
    const auto address = QStringLiteral("%1")
                             .arg(reinterpret_cast<quintptr>(&work) & 0xFFFFFFFFu, 8, 16, QLatin1Char('0'))
                             .toUpper();
    try {
        work();
    } catch (const std::exception& error) {
        Log(QStringLiteral("Exception at ") + address + QStringLiteral(": ") +
            QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Log(QStringLiteral("Unknown exception at ") + address);
    }
}

FileReceiver* TransferManager::RequestFile(const QString& peer, const QString& resourceId,
                                           const QString& sessionId, std::unique_ptr<QIODevice> stream,
                                           const QString& targetPath) {
    // Counter gives each transfer its own id, and the receiver's id goes out as ReceiverID.
    auto receiver = std::make_unique<FileReceiver>(*this, QString::number(Counter++), resourceId, sessionId,
                                                   std::move(stream));
    receiver->SetTargetPath(targetPath);
    FileReceiver* raw = receiver.get();
    Active.push_back(std::move(receiver));
    // A receiver whose GET could not be sent is already aborted. Report then removes and destroys
    // it, which is why nullptr is returned instead of raw.
    if (raw->Start(peer))
        return raw;
    Report(raw);
    return nullptr;
}

FileTransfer* TransferManager::NewSender(const FileDataMessage& message) {
    const QString resourceId = message.Param("ResourceID");
    const QString sessionId = message.Param("SessionID");
    const QString receiverId = message.Param("ReceiverID");
    const QString newId = QString::number(Counter);
    std::unique_ptr<QIODevice> stream;
    // This value stays when no handler is set or the handler throws, and it leads to DENY.
    int status = 4;
    if (OnIncomingRequest)
        CallGuarded([&] { status = OnIncomingRequest(resourceId, message.Peer, sessionId, stream, newId); });
    Log(QStringLiteral("Request status: ") + QString::number(status));
    // Status 0 with a stream makes a sender ready to start, and status 1 makes one without a
    // stream, which waits in State 1. Anything else denies the GET.
    if ((status == 0 && stream != nullptr) || status == 1) {
        // Counter advances only when a sender is kept, so a denied request leaves the offered id
        // unused.
        ++Counter;
        if (status == 1)
            stream.reset();
        Active.push_back(
            std::make_unique<FileSender>(*this, newId, resourceId, sessionId, std::move(stream)));
        return Active.back().get();
    }
    CloudJson::Ptr params(cJSON_CreateObject());
    CloudJson::AddText(params.get(), "Status", QStringLiteral("DENY"));
    CloudJson::AddText(params.get(), "ID", receiverId);
    // DENY answers the GET's MessageID and carries the receiver's own id, which is what the
    // receiver matches on.
    SendMessage(message.Peer, FileTransfer::CODE_RESPONSE, std::move(params), message.MessageID);
    return nullptr;
}

bool TransferManager::HandleFileData(const QString& peer, const QString& command, const cJSON* params,
                                     const QString& messageId, const QString& ackId) {
    const FileDataMessage message{peer, command, params, messageId, ackId};
    FileTransfer* transfer = nullptr;
    // The first match wins, in order of creation.
    for (const auto& candidate : Active) {
        if (candidate->Match(message)) {
            transfer = candidate.get();
            break;
        }
    }
    if (transfer == nullptr && command == QStringLiteral("Request.FileData") &&
        message.Param("Status") == QStringLiteral("GET")) {
        Log(QStringLiteral("Checking for new request"));
        transfer = NewSender(message);
    }
    if (transfer == nullptr) {
        Log(QStringLiteral("Transfer Not Found"));
        return false;
    }
    Log(QStringLiteral("Sending data"));
    const int result = transfer->Handle(message);
    if (result != FileTransfer::ANSWERED && result != FileTransfer::HANDLED) {
        Log(QStringLiteral("Transfer Not Found"));
        return false;
    }
    Report(transfer);
    // True only when the transfer itself sent a response to this message.
    return result == FileTransfer::ANSWERED;
}

void TransferManager::MessageDropped(int messageId) {
    if (messageId < 0)
        return;
    for (const auto& transfer : Active) {
        // Only an unfinished transfer whose open request has this id is told.
        if (transfer->PendingMessageId() == messageId && !transfer->Finished()) {
            FileTransfer* raw = transfer.get();
            raw->MessageDropped();
            Report(raw);
            return;
        }
    }
}

void TransferManager::Report(FileTransfer* transfer) {
    std::unique_ptr<FileTransfer> finished;
    if (transfer->Finished()) {
        // Ownership moves into finished, so the transfer outlives FinishFile and the status
        // callback and is destroyed when Report returns.
        for (auto it = Active.begin(); it != Active.end(); ++it) {
            if (it->get() == transfer) {
                finished = std::move(*it);
                Active.erase(it);
                break;
            }
        }
        // The file is in place (or gone) before anyone hears the transfer has ended.
        if (transfer->IsReceiver())
            static_cast<FileReceiver*>(transfer)->FinishFile();
    }
    if (OnTransferStatus)
        CallGuarded([&] { OnTransferStatus(*transfer); });
}
