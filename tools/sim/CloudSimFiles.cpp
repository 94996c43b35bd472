/*
 * Offers every file in a folder as an update package and sends it as hex-encoded chunks over a
 * GET, NEXT and RESEND exchange, with optional injected faults. Packages builds the offered list,
 * and its PackageIDs are what FileFor later resolves back to a file. HandleRequest answers each
 * request: GET opens a transfer under a new sender id, and NEXT or RESEND build that transfer's
 * next or current chunk through Chunk. Each answer is stored in printed form by source and
 * MessageID, so a repeated request gets the same reply, and Remember keeps only the newest. The
 * one-time faults are tracked by Damaged, Lowered and Dropped.
 */
#include "sim/CloudSimFiles.h"

#include <QDir>
#include <QFile>
#include <boost/crc.hpp>
#include <cjson/cJSON.h>

namespace {

void Add(cJSON* object, const char* name, const QString& value) {
    cJSON_AddItemToObject(object, name, cJSON_CreateString(value.toLatin1().constData()));
}

// Missing or non-string members read as an empty string, so callers treat empty as absent.
QString Member(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring != nullptr ? QString::fromLatin1(item->valuestring)
                                                                : QString();
}

// Standard CRC-32, used for both the per-chunk CRC and the whole-file TotalCRC.
quint32 Crc(const QByteArray& bytes) {
    boost::crc_32_type crc;
    crc.process_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return crc.checksum();
}

} // namespace

QString CloudSimFiles::FileFor(const QString& packageId) const {
    // "Product|Package|file name"
    const QString name = packageId.section(QLatin1Char('|'), 2);
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = QDir(Folder).filePath(name);
    // An empty result makes HandleRequest deny the GET.
    return QFile::exists(path) ? path : QString();
}

cJSON* CloudSimFiles::Packages(const QString& product, const QString& package) const {
    cJSON* packages = cJSON_CreateArray();
    // Returns an empty list without listing anything, because a QDir on an empty path would list
    // the current directory.
    if (Folder.isEmpty())
        return packages;
    const QFileInfoList files = QDir(Folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        cJSON* entry = cJSON_CreateObject();
        // The third field is the bare file name, which FileFor reads back.
        Add(entry, "PackageID", product + QLatin1Char('|') + package + QLatin1Char('|') + file.fileName());
        Add(entry, "Product", product);
        Add(entry, "Package", package);
        Add(entry, "Version", QStringLiteral("9.9.9"));
        Add(entry, "Size", QString::number(file.size()));
        // HostileNames puts path parts, braces and line breaks into fields the client may write to
        // disk or into files.
        Add(entry, "FileName",
            Fault.HostileNames ? QStringLiteral("../../") + file.fileName() : file.fileName());
        Add(entry, "ChangeLog",
            Fault.HostileNames ? QStringLiteral("Fixed}\r\nStartFile=evil\r\nDeleteFile=/")
                               : QStringLiteral("Scripted package ") + file.fileName());
        cJSON_AddItemToArray(packages, entry);
    }
    if (Fault.HostileNames) {
        // A name no client may save under, whatever folder it picks.
        cJSON* entry = cJSON_CreateObject();
        // The FileName points outside any folder, and a GET for it is denied unless the folder
        // holds a file named "agent-script".
        Add(entry, "PackageID", product + QLatin1Char('|') + package + QStringLiteral("|agent-script"));
        Add(entry, "Product", product);
        Add(entry, "Package", package);
        Add(entry, "Version", QStringLiteral("9.9.9"));
        Add(entry, "Size", QStringLiteral("10"));
        Add(entry, "FileName", QStringLiteral("..\\UpdateAgent.cfg"));
        Add(entry, "ChangeLog", QStringLiteral("}\r\nStartFile=evil"));
        cJSON_AddItemToArray(packages, entry);
    }
    return packages;
}

// With again false the next up to CHUNK bytes are taken, and with again true the current chunk is
// rebuilt unchanged. A 250000-byte file gives 102400, 102400, then 45200 bytes, and the third sets
// Last. An empty file gives an empty first chunk that is already Last. ChunksSent counts only new
// chunks.
cJSON* CloudSimFiles::Chunk(Sending& sending, bool again) {
    if (!again) {
        sending.Current = sending.Bytes.mid(sending.Position, CHUNK);
        sending.Position += sending.Current.size();
        sending.Last = sending.Position >= sending.Bytes.size();
        ++ChunksSent;
    }
    const bool last = sending.Last;
    cJSON* params = cJSON_CreateObject();
    if (last) {
        // On the last chunk Position has reached the file size, so this is the CRC of the whole
        // file. The fault flips its lowest bit.
        const quint32 total = Crc(sending.Bytes.left(sending.Position));
        Add(params, "TotalCRC", QString::number(Fault.WrongTotalCrc ? total ^ 1u : total));
    }
    Add(params, "ID", sending.ReceiverId);
    Add(params, "Status", last ? QStringLiteral("END") : QStringLiteral("DATA"));
    Add(params, "PlainSize", QString::number(sending.Current.size()));
    Add(params, "CRC", QString::number(Crc(sending.Current)));
    QByteArray hex = sending.Current.toHex().toUpper();
    // Applies to whichever chunk is built first, including a resend, and then never again.
    if (Fault.LowerHex && !Lowered) {
        Lowered = true;
        hex = hex.toLower();
    }
    // The CRC above was taken from the undamaged bytes, so the client can see the mismatch.
    // Damaged is set here, so a RESEND of the second chunk comes out correct.
    if (Fault.DamageChunk && !Damaged && ChunksSent == 2 && !hex.isEmpty()) {
        Damaged = true;
        hex[0] = hex.at(0) == '0' ? '1' : '0';
    }
    cJSON_AddItemToObject(params, "Contents", cJSON_CreateString(hex.constData()));
    return params;
}

cJSON* CloudSimFiles::HandleRequest(const QString& source, const QString& messageId, const cJSON* params) {
    const QString key = source + QLatin1Char('#') + messageId;
    // A cache hit returns a new parse of the stored text, so the caller owns a fresh tree each
    // time.
    if (const auto cached = Answers.constFind(key); cached != Answers.constEnd())
        return cJSON_Parse(cached->constData());
    const QString status = Member(params, "Status");
    cJSON* answer = nullptr;
    if (status == QStringLiteral("GET")) {
        const QString path = FileFor(Member(params, "ResourceID"));
        QFile file(path);
        // A deny echoes only the ReceiverID, because no transfer exists for it.
        if (Fault.Deny || path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            ++Denied;
            answer = cJSON_CreateObject();
            Add(answer, "Status", QStringLiteral("DENY"));
            Add(answer, "ID", Member(params, "ReceiverID"));
        } else {
            // Sender ids run S1, S2 and so on and are never reused. The whole file is read into
            // memory at GET time.
            const QString senderId = QStringLiteral("S") + QString::number(NextSender++);
            Sending& sending = Transfers[senderId];
            sending.Bytes = file.readAll();
            sending.ReceiverId = Member(params, "ReceiverID");
            answer = cJSON_CreateObject();
            Add(answer, "Status", QStringLiteral("START"));
            Add(answer, "ID", sending.ReceiverId);
            Add(answer, "SenderID", senderId);
            // ShortEnd announces 1000 more bytes than the transfer will deliver.
            Add(answer, "TotalSize", QString::number(sending.Bytes.size() + (Fault.ShortEnd ? 1000 : 0)));
        }
    } else if (status == QStringLiteral("NEXT") || status == QStringLiteral("RESEND")) {
        const auto it = Transfers.find(Member(params, "ID"));
        // An unknown sender id gets no answer, and nothing is remembered, so a repeat gets none
        // either.
        if (it == Transfers.end())
            return nullptr;
        if (status == QStringLiteral("RESEND"))
            ++Resends;
        answer = Chunk(*it, status == QStringLiteral("RESEND"));
        // The counter only moves while the fault is armed. The transfer has already advanced, so
        // only a repeat with the same MessageID receives this chunk.
        if (status == QStringLiteral("NEXT") && Fault.DropAnswer && !Dropped && ++NextRequests == 2) {
            // Remember the answer, but let this copy get lost: the client's repeat gets it.
            Dropped = true;
            Remember(key, answer);
            cJSON_Delete(answer);
            return nullptr;
        }
    } else {
        return nullptr;
    }
    // The caller receives this tree, and the cache keeps a printed copy.
    Remember(key, answer);
    return answer;
}

void CloudSimFiles::Remember(const QString& key, cJSON* answer) {
    // A client repeats a request within its retry schedule; a few dozen answers cover that.
    constexpr int KEEP = 32;
    char* printed = cJSON_PrintUnformatted(answer);
    Answers.insert(key, QByteArray(printed));
    cJSON_free(printed);
    AnswerOrder.append(key);
    // Keys are added only on a cache miss, so AnswerOrder holds no duplicates, and the oldest key
    // is evicted first.
    while (AnswerOrder.size() > KEEP)
        Answers.remove(AnswerOrder.takeFirst());
}
