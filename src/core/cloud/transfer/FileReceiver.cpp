/*
 * Drives the receiving side of a chunked transfer. Start asks the peer with a tracked GET, and
 * Handle then takes each matching message: it answers START with NEXT, asks again for each
 * accepted chunk, sends RESEND for a bad one and CLOSE after END. AcceptChunk checks a chunk's
 * size, hex text and CRC before it writes the bytes to the stream and adds them to Completed and
 * RunningCrc. EndWith and Abort keep the first failure reason. FinishFile runs after the transfer
 * has finished and either renames the part file over the target or deletes it.
 */
#include "core/cloud/transfer/FileReceiver.h"

#include "core/cloud/transfer/TransferCodec.h"

#include <QFile>
#include <filesystem>
#include <system_error>

bool FileReceiver::Match(const FileDataMessage& message) const {
    // Request.FileData is what a sender receives, so it never matches a receiver.
    if (message.Command != QStringLiteral("Response.FileData") &&
        message.Command != QStringLiteral("Post.FileData"))
        return false;
    // Ids are small counters anyone could guess: only the peer asked may speak for the transfer.
    return message.Param("ID") == OwnID && message.Peer == Peer;
}

bool FileReceiver::Start(const QString& peer) {
    Peer = peer;
    CloudJson::Ptr params = Params();
    CloudJson::AddText(params.get(), "Status", QStringLiteral("GET"));
    CloudJson::AddText(params.get(), "SessionID", SessionID);
    CloudJson::AddText(params.get(), "ResourceID", ResourceID);
    CloudJson::AddText(params.get(), "ReceiverID", OwnID);
    // State becomes active before sending so that SendTracked can set it to aborted when nothing
    // went out. OwnID travels as ReceiverID, and the sender echoes it back as the ID this transfer
    // matches on.
    State = STATE_ACTIVE;
    return SendTracked(CODE_REQUEST, std::move(params));
}

void FileReceiver::SendToSender(const char* status, int code) {
    CloudJson::Ptr params = Params();
    CloudJson::AddText(params.get(), "ID", PeerID);
    CloudJson::AddText(params.get(), "Status", QString::fromLatin1(status));
    // Requests carry SessionID even when it is empty, while posts carry it only when one is set.
    if (code == CODE_REQUEST)
        CloudJson::AddText(params.get(), "SessionID", SessionID);
    else if (!SessionID.isEmpty())
        CloudJson::AddText(params.get(), "SessionID", SessionID);
    // Only requests are tracked, so a lost NEXT or RESEND ends the transfer through
    // MessageDropped, while a lost CLOSE does not.
    if (code == CODE_REQUEST)
        SendTracked(code, std::move(params));
    else
        Send(code, std::move(params));
}

void FileReceiver::EndWith(int state, const QString& reason) {
    State = state;
    // The first reason wins, so a later failure cannot overwrite the cause already recorded.
    if (Reason.isEmpty())
        Reason = reason;
}

int FileReceiver::Handle(const FileDataMessage& message) {
    // Finished covers states 4 to 6, so copies arriving after completion or abort change nothing.
    if (Finished()) {
        Log(QStringLiteral("FileReceiver, Unexpected data, ignoring."));
        return HANDLED;
    }
    const QString status = message.Param("Status");
    const bool post = message.Command == QStringLiteral("Post.FileData");
    // ABORT counts only as a post, and DENY and START only as responses. The same status under the
    // other command falls through and is logged as unrecognized.
    if (post && status == QStringLiteral("ABORT")) {
        Log(QStringLiteral("FileReceiver, Peer Aborted"));
        EndWith(STATE_ABORTED, QStringLiteral("the service aborted the transfer"));
        return HANDLED;
    }
    if (!post && status == QStringLiteral("DENY")) {
        Log(QStringLiteral("FileReceiver, Request Denied"));
        EndWith(STATE_ABORTED, QStringLiteral("the service denied the request"));
        return HANDLED;
    }
    if (!post && status == QStringLiteral("START")) {
        // A repeated START is ignored, so PeerID and TotalSize stay as first announced.
        if (Started) {
            Log(QStringLiteral("FileReceiver, Unexpected data, ignoring."));
            return HANDLED;
        }
        const std::optional<quint64> size = TransferCodec::ParseDecimal(message.Param("TotalSize"));
        const QString senderId = message.Param("SenderID");
        // TotalSize has 32 bits, so a larger announced size such as 4294967296 is refused here
        // rather than cut down.
        if (!size || *size > 0xFFFFFFFFULL || senderId.isEmpty()) {
            Log(QStringLiteral("FileReceiver, Bad start: TotalSize ") + message.Param("TotalSize").left(40) +
                QStringLiteral(", SenderID ") + senderId.left(40));
            // PeerID is set even on failure so the ABORT goes to the sender's id. Reason is set
            // first because Abort only fills an empty one.
            PeerID = senderId;
            Reason = QStringLiteral("the service announced an unusable size");
            Abort();
            return HANDLED;
        }
        Started = true;
        PeerID = senderId;
        TotalSize = static_cast<quint32>(*size);
        State = STATE_ACTIVE;
        SendToSender("NEXT", CODE_REQUEST);
        return HANDLED;
    }
    if (status != QStringLiteral("DATA") && status != QStringLiteral("END")) {
        Log(QStringLiteral("FileReceiver, Unrecognized response"));
        return HANDLED;
    }
    if (!Started) {
        Log(QStringLiteral("FileReceiver, Data before start, ignoring."));
        return HANDLED;
    }
    // An answer is taken once: a late copy of an answer already used (its request was repeated)
    // would otherwise append the same chunk twice.
    if (!post && message.AckID != QString::number(PendingMessage)) {
        Log(QStringLiteral("FileReceiver, Stale answer, ignoring."));
        return HANDLED;
    }
    // Nothing of a rejected chunk was written, so the same chunk is asked for again.
    if (!AcceptChunk(message)) {
        if (State == STATE_ACTIVE)
            SendToSender("RESEND", CODE_REQUEST);
        return HANDLED;
    }
    // AcceptChunk also returns true after an abort it made itself (overflow or write failure), so
    // the state decides whether to go on.
    if (State != STATE_ACTIVE)
        return HANDLED; // aborted while accepting
    if (status == QStringLiteral("DATA")) {
        SendToSender("NEXT", CODE_REQUEST);
        return HANDLED;
    }
    // The END chunk is already written at this point. The transfer completes only when both the
    // CRC and the byte count agree. For example, TotalSize 250000 arriving as 102400, 102400 and
    // 45200 bytes gives Completed 250000.
    const std::optional<quint64> totalCrc = TransferCodec::ParseDecimal(message.Param("TotalCRC"));
    // TotalCRC is cut to 32 bits before the comparison, and a missing or non-numeric one counts as
    // a mismatch.
    const bool crcMatches = totalCrc && static_cast<quint32>(*totalCrc) == RunningCrc.checksum();
    if (!crcMatches) {
        Log(QStringLiteral("FileReceiver, Total checksum mismatch."));
        EndWith(STATE_CRC_FAILED, QStringLiteral("the file's checksum does not match"));
    } else if (Completed != TotalSize) {
        Log(QStringLiteral("FileReceiver, Size mismatch: ") + QString::number(Completed) +
            QStringLiteral(" of ") + QString::number(TotalSize));
        EndWith(STATE_CRC_FAILED, QStringLiteral("the file ended after ") + QString::number(Completed) +
                                      QStringLiteral(" of ") + QString::number(TotalSize) +
                                      QStringLiteral(" bytes"));
    } else {
        State = STATE_COMPLETE;
    }
    // With no request open, a late answer to the last NEXT fails the stale test, and no dropped
    // message can match this transfer.
    PendingMessage = -1;
    // CLOSE goes out on success and on failure alike.
    SendToSender("CLOSE", CODE_POST);
    return HANDLED;
}

// Returns false only for a malformed or damaged chunk, with nothing written. It returns true
// otherwise, including when it has aborted the transfer.
bool FileReceiver::AcceptChunk(const FileDataMessage& message) {
    const std::optional<quint64> plainSize = TransferCodec::ParseDecimal(message.Param("PlainSize"));
    const std::optional<quint64> crc = TransferCodec::ParseDecimal(message.Param("CRC"));
    // Sizes are checked before anything is sized by them.
    if (!plainSize || *plainSize > static_cast<quint64>(TransferCodec::CHUNK_BYTES) || !crc) {
        Log(QStringLiteral("FileSender, Bad chunk contents format."));
        return false;
    }
    const cJSON* contents = cJSON_GetObjectItemCaseSensitive(message.Params, "Contents");
    // The text must hold exactly two characters per plain byte: PlainSize 3 needs 6 characters.
    if (!cJSON_IsString(contents) || contents->valuestring == nullptr ||
        static_cast<quint64>(qstrlen(contents->valuestring)) != 2 * *plainSize) {
        Log(QStringLiteral("FileSender, Bad chunk contents format."));
        return false;
    }
    const QByteArray bytes = TransferCodec::HexDecode(QByteArray(contents->valuestring));
    // HexDecode stops at the first character outside 0-9/A-F, so a short result means such a
    // character was present.
    if (static_cast<quint64>(bytes.size()) < *plainSize) {
        Log(QStringLiteral("FileSender, Error decoding chunk contents."));
        return false;
    }
    if (TransferCodec::Crc32(bytes) != static_cast<quint32>(*crc)) {
        Log(QStringLiteral("FileSender, Chunk checksum mismatch."));
        return false;
    }
    // Completed stays at most TotalSize and plainSize at most 102400, so the 64-bit sum cannot
    // wrap. With TotalSize 1000 and 900 done, a 200-byte chunk aborts.
    if (Completed + *plainSize > TotalSize) {
        // Never more than announced reaches the file.
        Log(QStringLiteral("FileReceiver, More data than announced, aborting."));
        Reason = QStringLiteral("the service sent more than the ") + QString::number(TotalSize) +
                 QStringLiteral(" bytes it announced");
        Abort();
        return true;
    }
    // A partial write counts as failure. Completed and RunningCrc advance only after the whole
    // chunk is written.
    if (Stream == nullptr || Stream->write(bytes) != bytes.size()) {
        const QString error = Stream != nullptr ? Stream->errorString() : QStringLiteral("no stream");
        Log(QStringLiteral("FileSender, Write Failed: ") + error);
        Reason = QStringLiteral("could not write the file: ") + error;
        Abort();
        return true;
    }
    Completed += *plainSize;
    RunningCrc.process_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

// The stream is flushed and closed first so the part file is complete on disk before it is renamed
// or removed.
void FileReceiver::FinishFile() {
    auto* file = qobject_cast<QFile*>(Stream.get());
    if (file != nullptr && file->isOpen()) {
        file->flush();
        file->close();
    }
    // Without a target path there is no part file to move or delete.
    if (TargetPath.isEmpty())
        return;
    const std::filesystem::path part = PartPath(TargetPath).toStdString();
    std::error_code error;
    if (State == STATE_COMPLETE) {
        // rename() replaces the target in one step: a reader sees the old file or the new one.
        std::filesystem::rename(part, TargetPath.toStdString(), error);
        if (!error)
            return;
        Log(QStringLiteral("FileReceiver, Could not save ") + TargetPath + QStringLiteral(": ") +
            QString::fromStdString(error.message()));
        // A failed rename turns a complete transfer into an aborted one and falls through to
        // deleting the part.
        State = STATE_ABORTED;
        Reason = QStringLiteral("could not save the file: ") + QString::fromStdString(error.message());
    }
    // Reached on every unsuccessful end. This remove overload reports into error instead of
    // throwing, and error is not checked.
    std::filesystem::remove(part, error);
}
