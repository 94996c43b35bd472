/*
 * Holds what both ends share and routes all their traffic through the TransferManager. Send sends
 * replies and posts untracked, while SendTracked records the message id so a dropped message can
 * be traced back to this transfer. Abort, MessageDropped and SendTracked end the transfer on
 * failure. Abort fills Reason only when it is empty, but MessageDropped and SendTracked set it
 * outright.
 */
#include "core/cloud/transfer/FileTransfer.h"

#include "core/cloud/transfer/TransferManager.h"

FileTransfer::FileTransfer(TransferManager& manager, QString ownId, QString resourceId, QString sessionId,
                           std::unique_ptr<QIODevice> stream)
    : ResourceID(std::move(resourceId)), OwnID(std::move(ownId)), SessionID(std::move(sessionId)),
      Stream(std::move(stream)), Manager(manager) {}

FileTransfer::~FileTransfer() = default;

void FileTransfer::Abort() {
    // In any state other than 2 this does nothing, so no ABORT is sent.
    if (State != STATE_ACTIVE)
        return;
    SendAbort();
    State = STATE_ABORTED;
    if (Reason.isEmpty())
        Reason = QStringLiteral("the transfer was aborted");
}

void FileTransfer::MessageDropped() {
    if (Finished())
        return;
    Log(QStringLiteral("FileTransfer, No answer from ") + Peer + QStringLiteral(", aborting."));
    Reason = QStringLiteral("no answer from ") + Peer;
    Abort();
    // Set outright because Abort changes nothing unless the transfer is active, for example a
    // sender in State 1 or 3.
    State = STATE_ABORTED;
}

bool FileTransfer::Send(int code, CloudJson::Ptr params, const QString& ackId) {
    return Manager.SendMessage(Peer, code, std::move(params), ackId) >= 0;
}

bool FileTransfer::SendTracked(int code, CloudJson::Ptr params) {
    // A negative id means nothing was sent. PendingMessage keeps that value, which the manager
    // never matches to a dropped message.
    PendingMessage = Manager.SendMessage(Peer, code, std::move(params), QString());
    if (PendingMessage >= 0)
        return true;
    // Nothing went out: the peer is not (or no longer) a live service. Waiting would be forever.
    Log(QStringLiteral("FileTransfer, Peer not reachable: ") + Peer);
    Reason = QStringLiteral("the service ") + Peer + QStringLiteral(" is not reachable");
    State = STATE_ABORTED;
    return false;
}

void FileTransfer::Log(const QString& text) const {
    Manager.Log(text);
}

CloudJson::Ptr FileTransfer::Params() const {
    return CloudJson::Ptr(cJSON_CreateObject());
}

void FileTransfer::SendAbort() {
    CloudJson::Ptr params = Params();
    CloudJson::AddText(params.get(), "ID", PeerID);
    CloudJson::AddText(params.get(), "Status", QStringLiteral("ABORT"));
    if (IsReceiver() && !SessionID.isEmpty())
        CloudJson::AddText(params.get(), "SessionID", SessionID);
    Send(CODE_POST, std::move(params));
}
