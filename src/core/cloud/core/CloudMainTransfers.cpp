// The cloud core's side of file transfers and software updates: which service is asked, where a
// download goes, and how a transfer's progress reaches the application.
#include "core/cloud/core/CloudMainClass.h"
#include "core/cloud/core/SearchText.h"
#include "core/cloud/transfer/FileReceiver.h"
#include "core/cloud/transfer/TransferCodec.h"
#include "core/cloud/transfer/TransferManager.h"

#include <QFile>

namespace {

const QString UPDATE_SERVICE = QStringLiteral("SERVICE_UPDATE");
constexpr int CODE_UPDATE_INFO = 105;

} // namespace

// Returns the first service in Services order that is live (Timeout at least 1) and whose id
// contains the pattern, or null if there is none.
CloudServiceClass* CloudMainClass::FirstLiveService(const QString& pattern) const {
    for (const auto& service : Services)
        if (service->Timeout >= 1 && SearchText(service->SourceID, pattern) > 0)
            return service.get();
    return nullptr;
}

// Returns how many update services were sent the request. Each gets its own deep copy because
// SendCommand takes ownership. Passing the exact SourceID lets SendCommand's exact-name pass pick
// that service.
int CloudMainClass::SendUpdateRequest(const cJSON* params) {
    // Services may be added while sending (nothing here does, but stay on a copy of the ids).
    QStringList targets;
    for (const auto& service : Services)
        if (service->Timeout >= 1 && SearchText(service->SourceID, UPDATE_SERVICE) > 0)
            targets.append(service->SourceID);
    for (const QString& target : std::as_const(targets))
        SendCommand(target, CODE_UPDATE_INFO, CloudJson::Ptr(cJSON_Duplicate(params, true)), false,
                    QStringLiteral("0"));
    return static_cast<int>(targets.size());
}

FileReceiver* CloudMainClass::RequestUpdateFile(const QString& resourceId, const QString& destination,
                                                const QString& preferredPeer) {
    const CloudServiceClass* service = nullptr;
    // A preferred peer is used only when it is known and still live. Otherwise the first live
    // update service is asked.
    if (!preferredPeer.isEmpty())
        if (const CloudServiceClass* offered = FindService(preferredPeer);
            offered != nullptr && offered->Timeout >= 1)
            service = offered;
    if (service == nullptr)
        service = FirstLiveService(UPDATE_SERVICE);
    if (service == nullptr) {
        CloudLog(QStringLiteral("RequestUpdateFile: no update service to ask"));
        return nullptr;
    }
    // The download is written to the part path for the destination, and anything already there is
    // truncated. A missing service or a file that cannot be created returns null without a
    // request.
    auto file = std::make_unique<QFile>(FileReceiver::PartPath(destination));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CloudLog(QStringLiteral("RequestUpdateFile: cannot create ") + file->fileName() +
                 QStringLiteral(": ") + file->errorString());
        return nullptr;
    }
    return FileTransfers->RequestFile(service->SourceID, resourceId, QString(), std::move(file), destination);
}

int CloudMainClass::OnIncomingRequest(const QString& resourceId, const QString& peer,
                                      const QString& sessionId, std::unique_ptr<QIODevice>& stream,
                                      const QString& newId) {
    Q_UNUSED(sessionId);
    Q_UNUSED(newId);
    CloudLog(QStringLiteral("Incoming Request: ") + peer + QStringLiteral(" / ") + resourceId);
    const QString path = Application != nullptr ? Application->IncomingFilePath(resourceId) : QString();
    // Returns 4 to refuse and 0 to accept. A path shorter than two characters, including the empty
    // one given when there is no application, is refused, as is a file that cannot be opened.
    if (path.size() < 2)
        return 4;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return 4;
    // The opened file is handed back through stream, so the caller owns it from here.
    stream = std::move(file);
    return 0;
}

void CloudMainClass::OnTransferStatus(FileTransfer& transfer) {
    CloudLog(QStringLiteral("TransferStatus. ID: ") + transfer.ResourceID + QStringLiteral(". Status: ") +
             QString::number(transfer.State) + QStringLiteral(". Total: ") +
             QString::number(transfer.TotalSize) + QStringLiteral(". Completed: ") +
             QString::number(transfer.Completed));
    // Progress goes to the application only for totals over 100. The signal below is emitted on
    // every call.
    if (transfer.TotalSize > 100) {
        const int percent = TransferCodec::Percent(transfer.Completed, transfer.TotalSize);
        if (Application != nullptr)
            Application->TransferProgress(transfer.ResourceID, percent);
        CloudLog(QStringLiteral("FileData> Update %: ") + QString::number(percent));
    }
    Q_EMIT transferStatus(transfer.ResourceID, transfer.State, transfer.TotalSize, transfer.Completed,
                          transfer.Reason);
    // Only a finished transfer is reported as done. Any final state other than complete or CRC
    // failure reads "Transfer Aborted".
    if (!transfer.Finished())
        return;
    const QString text = transfer.State == FileTransfer::STATE_COMPLETE ? QStringLiteral("Transfer Complete")
                         : transfer.State == FileTransfer::STATE_CRC_FAILED
                             ? QStringLiteral("Transfer Failed (CRC)")
                             : QStringLiteral("Transfer Aborted");
    if (Application != nullptr)
        Application->TransferFinished(transfer.ResourceID, QString::number(transfer.State), text);
    CloudLog(QStringLiteral("FileData> ") + text);
}
