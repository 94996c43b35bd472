/*
 * Builds a unit's semicolon-separated list files: file names from a MAC, a starred header block
 * with product info and uptime, then a caption line and one line per row. WriteCsvList picks the
 * whole text or only the body by whether the opened file is empty, so appending to an existing
 * list adds captions and rows without a second header. Fields are quoted only when they hold a
 * separator, a quote or a line break.
 */
#include "core/unit/CsvExport.h"

#include "core/app/DebugLog.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString STARS = QStringLiteral("**********************");
const QString LINE_END = QStringLiteral("\n");
const QString SEPARATOR = QStringLiteral(";");

} // namespace

QString CsvDeviceListFileName(const QString& mac, const QDateTime& now) {
    return mac + QStringLiteral("_IEEE_Units_") + now.toString(QStringLiteral("yyyyMMdd_hhmmss")) +
           QStringLiteral(".csv");
}

QString CsvEventLogFileName(const QString& mac) {
    return mac + QStringLiteral("_Log.csv");
}

QString CsvListFileName(const QString& mac) {
    return mac + QStringLiteral("_List.csv");
}

CsvListHeader CsvHeaderForUnit(const QString& mac, const UnitInfoClass* unit, const QDateTime& now) {
    CsvListHeader header;
    header.Mac = mac;
    header.Saved = now;
    // With no unit, the header keeps only the MAC and save time; product info stays empty and the
    // uptime stays unset.
    if (unit == nullptr)
        return header;
    if (const KeyObjectClass* product = unit->FindKey(KeyIds::KEY_PRODUCT_INFO))
        header.ProductInfo = product->DataText();
    // The uptime is a 32-bit count the unit sends unsigned; the record keeps it in a signed field.
    if (const KeyObjectClass* uptime = unit->FindKey(KeyIds::KEY_SYSTEM_UPTIME))
        header.UptimeSeconds = static_cast<quint32>(uptime->Value);
    return header;
}

// Splits the seconds into days, hours, minutes and seconds; for example 90061 gives "1 Days. 1
// Hours. 1 Mins. 1 Secs.".
QString CsvUptimeText(quint32 seconds) {
    return QString::number(seconds / 86400) + QStringLiteral(" Days. ") +
           QString::number(seconds % 86400 / 3600) + QStringLiteral(" Hours. ") +
           QString::number(seconds % 3600 / 60) + QStringLiteral(" Mins. ") + QString::number(seconds % 60) +
           QStringLiteral(" Secs.");
}

// When no uptime was found, the "Time since start" line is written with nothing after it.
QString CsvHeaderBlock(const CsvListHeader& header) {
    return STARS + QStringLiteral("\nList file for MAC: ") + header.Mac +
           QStringLiteral("\nDevice firmware: ") + header.ProductInfo +
           QStringLiteral("\nTime since start: ") +
           (header.UptimeSeconds ? CsvUptimeText(*header.UptimeSeconds) : QString()) +
           QStringLiteral("\nFile saved: ") + header.Saved.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral("\n") + STARS + QStringLiteral("\n\n");
}

// A field with no separator, quote or line break is returned as it is; otherwise inner quotes are
// doubled and the whole is wrapped, so a"b becomes "a""b".
QString CsvField(const QString& text) {
    bool needsQuotes = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Unlike a data row, each caption is followed by a separator, so {"A","B"} gives "A;B;" while the
// row {"1","2"} gives "1;2".
QString CsvCaptionLine(const QStringList& captions) {
    QString line;
    for (const QString& caption : captions)
        line += CsvField(caption) + SEPARATOR;
    return line;
}

QString CsvRowLine(const QStringList& cells) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += SEPARATOR;
        line += CsvField(cells.at(i));
    }
    return line;
}

namespace {

QString CsvBody(const QStringList& captions, const QList<QStringList>& rows) {
    QString text = CsvCaptionLine(captions) + LINE_END;
    for (const QStringList& row : rows)
        text += CsvRowLine(row) + LINE_END;
    return text;
}

} // namespace

QString CsvListText(const CsvListHeader& header, const QStringList& captions,
                    const QList<QStringList>& rows) {
    return CsvHeaderBlock(header) + LINE_END + LINE_END + CsvBody(captions, rows);
}

CsvWriteResult WriteCsvList(const QString& path, const CsvListHeader& header, const QStringList& captions,
                            const QList<QStringList>& rows, bool append, bool replaceExisting) {
    QFile file(path);
    // The old file is removed before opening, and a failed removal stops here without touching it.
    if (replaceExisting && QFileInfo::exists(path) && !QFile::remove(path)) {
        WriteLog(QStringLiteral("Unable to replace file: ") + path);
        return CsvWriteResult::CannotReplace;
    }
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode)) {
        WriteLog(QStringLiteral("Unable to open file: ") + path);
        return CsvWriteResult::CannotWrite;
    }
    // After a truncating open the size is 0, so the header is written; in append mode, only a
    // missing or empty file gets it.
    const QString text = file.size() == 0 ? CsvListText(header, captions, rows) : CsvBody(captions, rows);
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush both count as CannotWrite.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        WriteLog(QStringLiteral("Unable to write file: ") + path);
        return CsvWriteResult::CannotWrite;
    }
    return CsvWriteResult::Ok;
}
