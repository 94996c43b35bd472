// Cloud file-transfer messages ("Request/Response/Post.FileData") through the transfer manager: a
// download this client asked for (the receiver: start, chunks, end, checksums) and uploads other
// clients ask for (a sender reading a file of its own), with the ids and acknowledgements they
// carry.
//
// Input: messages separated by FUZZ_PIECE_MARK; each message's first byte says
//   bits 0-1  the command: Request, Response or Post (3 is taken as Post too)
//   bit 2     it comes from the service the download was asked of (else from another client)
//   bit 3     as a response, it answers the last message sent (else it names no message)
// and the rest is its JSON parameters.
#include "FuzzSupport.h"
#include "core/cloud/core/CloudJson.h"
#include "core/cloud/transfer/FileReceiver.h"
#include "core/cloud/transfer/TransferManager.h"

#include <QBuffer>

namespace {

const QString SERVICE = QStringLiteral("02-00-00-00-00-09:SERVICE_UPDATE");
const QString OTHER_CLIENT = QStringLiteral("02-00-00-00-00-07:CLIENT_UNITSCOPE");
const char* const COMMANDS[] = {"Request.FileData", "Response.FileData", "Post.FileData", "Post.FileData"};

// A file another client may ask for: a few chunks' worth of bytes.
QByteArray SharedFile() {
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.append(static_cast<char>(i * 7));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        int lastSent = 0;
        TransferManager manager(
            [&lastSent](const QString&, int, CloudJson::Ptr, const QString&) { return ++lastSent; },
            [](const QString&) {});
        manager.OnIncomingRequest = [](const QString&, const QString&, const QString&,
                                       std::unique_ptr<QIODevice>& stream, const QString&) {
            auto file = std::make_unique<QBuffer>();
            file->setData(SharedFile());
            file->open(QIODevice::ReadOnly);
            stream = std::move(file);
            return 0;
        };
        auto download = std::make_unique<QBuffer>();
        download->open(QIODevice::WriteOnly);
        manager.RequestFile(SERVICE, QStringLiteral("firmware.bin"), QStringLiteral("S1"),
                            std::move(download));

        int messageId = 1000;
        for (const QByteArray& piece : FuzzSplit(FuzzBytes(data, size), FUZZ_PIECE_MARK)) {
            if (piece.isEmpty())
                continue;
            const quint8 flags = static_cast<quint8>(piece.at(0));
            CloudJson::Ptr params = CloudJson::Parse(piece.mid(1));
            if (!params)
                continue;
            const QString peer = (flags & 4) != 0 ? SERVICE : OTHER_CLIENT;
            const QString ackId = (flags & 8) != 0 ? QString::number(lastSent) : QString();
            manager.HandleFileData(peer, QString::fromLatin1(COMMANDS[flags & 3]), params.get(),
                                   QString::number(++messageId), ackId);
            if ((flags & 0x10) != 0)
                manager.MessageDropped(lastSent);
        }
    }
    FuzzFinishInput();
    return 0;
}
