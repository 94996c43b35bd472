/*
 * Drives the sending side of a transfer. The constructor fixes TotalSize from the stream's size.
 * Match routes a GET by ResourceID and later messages by this transfer's own ID. Handle answers
 * GET with START, NEXT with a freshly read chunk and RESEND with the stored one. NextChunk reads
 * up to CHUNK_BYTES, updates the chunk CRC, running CRC, hex text and PlainSize, and moves to
 * STATE_LAST_READ at end of stream, which makes SendChunk mark that chunk END with TotalCRC. A
 * CLOSE after the last chunk completes the transfer.
 */
#include "core/cloud/transfer/FileSender.h"

#include "core/cloud/transfer/TransferCodec.h"

#include <cerrno>

FileSender::FileSender(TransferManager& manager, QString ownId, QString resourceId, QString sessionId,
                       std::unique_ptr<QIODevice> stream)
    : FileTransfer(manager, std::move(ownId), std::move(resourceId), std::move(sessionId),
                   std::move(stream)) {
    const qint64 size = Stream != nullptr ? Stream->size() : 0;
    // A missing or empty stream, or a size that does not fit in 32 bits, leaves TotalSize 0.
    TotalSize = size > 0 && size <= 0xFFFFFFFFLL ? static_cast<quint32>(size) : 0;
}

bool FileSender::Match(const FileDataMessage& message) const {
    if (message.Command != QStringLiteral("Request.FileData") &&
        message.Command != QStringLiteral("Post.FileData"))
        return false;
    // A GET is found by ResourceID because the receiver does not yet know this sender's id. Every
    // other message must carry OwnID, which START announced as SenderID.
    const bool get = message.Command == QStringLiteral("Request.FileData") &&
                     message.Param("Status") == QStringLiteral("GET");
    if (get ? message.Param("ResourceID") != ResourceID : message.Param("ID") != OwnID)
        return false;
    // An empty SessionID accepts messages of any session.
    if (!SessionID.isEmpty() && message.Param("SessionID") != SessionID)
        return false;
    // Once a receiver has asked, only it may drive this transfer.
    return Peer.isEmpty() || message.Peer == Peer;
}

int FileSender::Handle(const FileDataMessage& message) {
    if (Finished())
        return HANDLED;
    const QString status = message.Param("Status");
    const bool request = message.Command == QStringLiteral("Request.FileData");
    if (request && status == QStringLiteral("GET")) {
        PeerID = message.Param("ReceiverID");
        Peer = message.Peer;
        // Without a stream the transfer waits in State 1: the GET is handled but not answered, and
        // NEXT does nothing until State is active.
        if (Stream == nullptr) {
            State = STATE_WAITING;
            return HANDLED;
        }
        State = STATE_ACTIVE;
        CloudJson::Ptr params = Params();
        CloudJson::AddText(params.get(), "Status", QStringLiteral("START"));
        CloudJson::AddText(params.get(), "ID", PeerID);
        CloudJson::AddText(params.get(), "SenderID", OwnID);
        CloudJson::AddText(params.get(), "TotalSize", QString::number(TotalSize));
        // START is sent as the response to the GET's MessageID.
        Send(CODE_RESPONSE, std::move(params), message.MessageID);
        return ANSWERED;
    }
    if (request && status == QStringLiteral("NEXT")) {
        if (State != STATE_ACTIVE)
            return HANDLED;
        // A NEXT after the last chunk finds State 3 rather than active and is ignored.
        if (!NextChunk())
            return HANDLED;
        SendChunk(message.MessageID);
        return ANSWERED;
    }
    if (request && status == QStringLiteral("RESEND")) {
        // Before any chunk there is nothing to repeat; after that, RESEND sends the stored chunk
        // again without reading.
        if (State == STATE_NEW) {
            Log(QStringLiteral("FileSender, Resend, first."));
            return HANDLED;
        }
        Log(QStringLiteral("FileSender, Resending"));
        SendChunk(message.MessageID);
        return ANSWERED;
    }
    if (!request && status == QStringLiteral("CLOSE")) {
        // Only a CLOSE after the last chunk completes the transfer, and an earlier one is ignored.
        if (State == STATE_LAST_READ)
            State = STATE_COMPLETE;
        return HANDLED;
    }
    if (!request && status == QStringLiteral("ABORT")) {
        Log(QStringLiteral("FileSender, Peer Aborted"));
        State = STATE_ABORTED;
        return HANDLED;
    }
    // Abort sends ABORT only when the transfer is active.
    Log(QStringLiteral("FileSender, Unrecognized Response"));
    Abort();
    return HANDLED;
}

bool FileSender::NextChunk() {
    // The previous chunk counts as delivered only when the receiver asks for the next one, and the
    // first call adds 0.
    Completed += PlainSize;
    const qint64 wanted = TransferCodec::CHUNK_BYTES;
    Log(QStringLiteral("FileSender, Load:") + QString::number(TransferCodec::CHUNK_BYTES));
    Log(QStringLiteral("FileSender, Read:") + QString::number(wanted));
    QByteArray bytes;
    if (Stream != nullptr) {
        bytes = Stream->read(wanted);
        if (bytes.isEmpty() && !Stream->errorString().isEmpty() && !Stream->atEnd())
            Log(QStringLiteral("Read Error: ") + Stream->errorString());
    }
    Log(QStringLiteral("FileSender, YI:") + QString::number(bytes.size()) + QStringLiteral(", ") +
        QString::number(errno));
    Log(QStringLiteral("FileSender, Res:") + QString::number(bytes.size()));
    // An empty read aborts, whether the stream failed or was already exhausted.
    if (bytes.isEmpty()) {
        Log(QStringLiteral("FileSender, Error loading data, aborting."));
        Abort();
        return false;
    }
    ChunkCrc = TransferCodec::Crc32(bytes);
    RunningCrc.process_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    Chunk = TransferCodec::HexEncode(bytes);
    PlainSize = static_cast<quint32>(bytes.size());
    // At end of stream the chunk just read is the last one. For example, 250000 bytes go as DATA,
    // DATA, then END with 45200 bytes.
    if (Stream->pos() >= Stream->size())
        State = STATE_LAST_READ;
    return true;
}

void FileSender::SendChunk(const QString& ackId) {
    CloudJson::Ptr params = Params();
    // The chunk read at end of stream goes out as END, together with the CRC over every byte read.
    const bool last = State == STATE_LAST_READ || State == STATE_COMPLETE;
    if (last)
        CloudJson::AddText(params.get(), "TotalCRC", QString::number(RunningCrc.checksum()));
    CloudJson::AddText(params.get(), "ID", PeerID);
    CloudJson::AddText(params.get(), "Status", last ? QStringLiteral("END") : QStringLiteral("DATA"));
    CloudJson::AddText(params.get(), "PlainSize", QString::number(PlainSize));
    CloudJson::AddText(params.get(), "CRC", QString::number(ChunkCrc));
    // Contents is built straight from the hex bytes, which hold only digits and upper-case
    // letters.
    cJSON_AddItemToObject(params.get(), "Contents", cJSON_CreateString(Chunk.constData()));
    Send(CODE_RESPONSE, std::move(params), ackId);
}
