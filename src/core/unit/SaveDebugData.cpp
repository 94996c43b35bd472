/*
 * Downloads a unit's debug log into a per-MAC file. StartDebugDownload writes a header and asks
 * for position 0. Each reply chunk then goes to SaveDebugData, which appends its text and asks for
 * the position the chunk names until a chunk says nothing follows; Finish then reports the total.
 * BytesSaved and LastWrittenWasLf carry over between chunks, so StartDebugDownload must run before
 * the first chunk.
 */
#include "core/unit/SaveDebugData.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

QString DebugDownloadClass::DebugFileName(const QString& mac) {
    return QStringLiteral("UnitDebug_") + mac + QStringLiteral(".log");
}

bool DebugDownloadClass::Append(const QString& fileName, const QString& text) {
    QFile file(fileName);
    // A failed open or write is only logged. In SaveDebugData a false result keeps the chunk out
    // of BytesSaved and leaves LastWrittenWasLf as it was, while the header write's result is
    // ignored.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text.toUtf8()) < 0) {
        WriteLog(QStringLiteral("Unable to write debugdata to file: ") + fileName);
        return false;
    }
    return true;
}

void DebugDownloadClass::StartDebugDownload(const UnitInfoClass& unit) {
    BytesSaved = 0;
    LastWrittenWasLf = false;
    const KeyObjectClass* productInfo = unit.FindKey(KeyIds::KEY_PRODUCT_INFO);
    const QString header =
        QStringLiteral("\n\n**********************") + QStringLiteral("\nDebug downloaded: ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
        QStringLiteral("\nDevice firmware: ") + (productInfo ? productInfo->DataText() : QString()) +
        QStringLiteral("\n**********************\n");
    Append(DebugFileName(unit.Mac), header);
    Q_EMIT requestShortKey(KeyIds::KEY_DEBUG_LOG_CHUNK, 0);
}

void DebugDownloadClass::SaveDebugData(const UnitInfoClass& unit, int length, const QByteArray& value) {
    const QString fileName = DebugFileName(unit.Mac);
    // The stated length is bounded by the bytes actually present: a length of 10 with 6 value
    // bytes gives 6, and a negative length gives 0, which ends the download as too short.
    const qsizetype size = std::clamp<qsizetype>(length, 0, value.size());
    if (size < CHUNK_HEADER_SIZE) {
        // Without its header the chunk cannot say where the log goes on, so the download ends here.
        WriteLog(QStringLiteral("Debugdata chunk too short. Length: ") + QString::number(size));
        Finish(fileName);
        return;
    }
    ByteReader reader(value.first(size));
    const bool more = reader.readU8() == 1;
    const quint16 next = reader.readU16BE();

    QString text;
    text.reserve(reader.remaining());
    bool afterLf = LastWrittenWasLf;
    while (!reader.atEnd()) {
        const quint8 c = reader.readU8();
        // afterLf starts from the previous chunk's last written character. So "a\n" followed by a
        // chunk "\rb" writes "a\n" then "b", and within a chunk "a\n\rb" becomes "a\nb".
        if (c == '\r' && afterLf) {
            afterLf = false;
            continue;
        }
        afterLf = c == '\n';
        text += QChar(c);
    }
    if (text.isEmpty() || Append(fileName, text)) {
        BytesSaved += text.size();
        if (!text.isEmpty())
            LastWrittenWasLf = afterLf;
    }
    // The logged length counts every text byte received, including dropped CRs, so it can exceed
    // what BytesSaved gained from this chunk.
    WriteLog(QStringLiteral("Debugdata saved. Length: ") + QString::number(size - CHUNK_HEADER_SIZE));

    if (more)
        Q_EMIT requestShortKey(KeyIds::KEY_DEBUG_LOG_CHUNK, next);
    else
        Finish(fileName);
}

void DebugDownloadClass::Finish(const QString& fileName) {
    const QString message =
        QString::number(BytesSaved) + QStringLiteral(" bytes of debugdata saved to file: ") + fileName;
    WriteLog(QStringLiteral("DebugData End. Length: ") + QString::number(BytesSaved) +
             QStringLiteral(". Filename: ") + fileName);
    Q_EMIT debugDownloadFinished(message, fileName, BytesSaved);
}
