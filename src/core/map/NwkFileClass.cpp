/*
 * Reads and writes a unit's map layout file. Parse decodes the bytes and keeps only complete lines
 * ending in ';'. It applies the background, font size, line thickness, the size the file was
 * written at, and each gateway or node position to a RadioNetworkLayout and its node table. Build
 * does the reverse in a fixed order: header lines, then the gateway, then every table entry, so
 * FormX and FormY come before every position when the file is read back. WriteFile replaces the
 * target through QSaveFile, and LayoutLines and WriteLayoutLines move a unit's file as raw lines.
 */
#include "core/map/NwkFileClass.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/map/RadioNetworkLayout.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The gateway's record key; any other non-empty first field that is not a header keyword is taken
// as a device address.
const QString GATEWAY_KEY = QStringLiteral("0000");

// Base 10 only; an empty field, a decimal point or a value outside qint64 gives nothing, and the
// caller then skips the line.
std::optional<qint64> Number(const QString& field) {
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The lines that end in a line end; characters below 32 other than CR and LF are dropped, and a
// last line without its line end is not read (it may be half written).
QStringList CompleteLines(const QString& text) {
    QStringList lines;
    QString line;
    for (const QChar c : text) {
        // Empty lines, including the gap between CR and LF, add no entry, so CR LF, LF and CR
        // alone split the same way; a tab is dropped like any other control character.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (!line.isEmpty())
                lines << line;
            line.clear();
        } else if (c.unicode() >= 32) {
            line += c;
        }
    }
    // Whatever is still in line here had no line end after it and is discarded.
    return lines;
}

struct Position {
    int X = 0;
    int Y = 0;
};

// x, y and the two percentages of a gateway or node line; nothing when a field is not a number.
std::optional<Position> ReadPosition(const QStringList& fields, const RadioNetworkLayout& layout,
                                     const MapNode& current, bool sameSize) {
    // Missing trailing fields read as empty; a record with only a key and x leaves y and both
    // percentages absent.
    const auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    // Index 0 and 1 are pixel x and y, 2 and 3 the percentages; an empty field stays absent, but a
    // field that is not a number fails the whole record.
    std::optional<qint64> values[4];
    for (int i = 0; i < 4; ++i) {
        if (field(i + 1).isEmpty())
            continue;
        values[i] = Number(field(i + 1));
        if (!values[i])
            return std::nullopt;
    }
    // Only a record whose four fields are all present and zero counts as unplaced below; an absent
    // field never compares equal to 0.
    const qint64 w = layout.Width();
    const qint64 h = layout.Height();
    // A record of zeros is a node that was never placed; it stays unplaced.
    if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0)
        return Position{};
    // The pixel, or the current value when there is none, is the start, and a percentage overrides
    // it. At size 800, pixel 401 with 50 % read at the same size keeps 401, since 401*100/800 =
    // 50; read at width 1000 it becomes 500. A 0 % gives 1, not 0, so a node on the left edge does
    // not become unplaced.
    const auto axis = [sameSize](qint64 now, const std::optional<qint64>& pixel,
                                 const std::optional<qint64>& percent, qint64 size) {
        qint64 value = pixel.value_or(now);
        if (percent) {
            // Clamping before the multiply keeps p * size well inside qint64; the final clamp
            // below brings the result into the area.
            const qint64 p = std::clamp<qint64>(*percent, -1000, 1000);
            if (sameSize && pixel && *pixel >= 0 && *pixel <= size && *pixel * 100 / size == p)
                value = *pixel; // written at this size: the exact pixel, not the rounded percentage
            else
                value = p == 0 ? 1 : p * size / 100;
        }
        return value;
    };
    qint64 x = axis(current.X, values[0], values[2], w);
    qint64 y = axis(current.Y, values[1], values[3], h);
    // x stays 0 only when it was 0 already; any other x is pulled into 1..w so it cannot turn into
    // 0 and lose its place, while y may be 0.
    if (x != 0)
        x = std::clamp<qint64>(x, 1, w);
    y = std::clamp<qint64>(y, 0, h);
    return Position{static_cast<int>(x), static_cast<int>(y)};
}

// Percentages use truncating 64-bit integer division, the same as the check in ReadPosition, so a
// pixel written here reads back exactly at the same size; x 401 at w 800 writes 401 and 50.
QByteArray PositionLine(const QString& key, int x, int y, int w, int h) {
    return (key + QLatin1Char(';') + QString::number(x) + QLatin1Char(';') + QString::number(y) +
            QLatin1Char(';') + QString::number(static_cast<qint64>(x) * 100 / w) + QLatin1Char(';') +
            QString::number(static_cast<qint64>(y) * 100 / h) + QStringLiteral(";\r\n"))
        .toUtf8();
}

} // namespace

QString NwkFileClass::DefaultFileName(const QString& mac) {
    return mac + QStringLiteral("_NetworkInfo.nwk");
}

// The decoder is stateless and checked once for the whole buffer, so one invalid byte makes the
// entire file Latin-1, not just that part.
QString NwkFileClass::DecodeText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

NwkFileClass::ReadResult NwkFileClass::Parse(const QByteArray& bytes, RadioNetworkLayout& layout) {
    ReadResult result;
    const QString content = DecodeText(bytes);
    WriteLog(QStringLiteral("Load Data: ") + content);
    for (const QString& line : CompleteLines(content)) {
        // Header and position records end in ';' because every field does; any other complete line
        // is ignored and counted neither as used nor as skipped.
        if (!line.endsWith(QLatin1Char(';')))
            continue;
        WriteLog(QStringLiteral("ParseNetworkDataLine: ") + line);
        const QStringList fields = line.split(QLatin1Char(';'));
        // split always yields at least one field, so at(0) exists; value is empty when there is no
        // second field.
        const QString& kind = fields.at(0);
        const QString value = fields.value(1);
        const auto skip = [&result](const QString& message) {
            WriteLog(message);
            ++result.LinesSkipped;
        };
        if (kind == QLatin1String("Background")) {
            // A background shorter than four characters is ignored silently, neither used nor
            // skipped.
            if (value.size() >= 4) {
                layout.Background = value;
                ++result.LinesUsed;
            }
        } else if (kind == QLatin1String("FontSize") || kind == QLatin1String("LineThickness") ||
                   kind == QLatin1String("FormX") || kind == QLatin1String("FormY")) {
            // The size lines say what the file was written at; they are no node.
            if (value.isEmpty())
                continue;
            const std::optional<qint64> number = Number(value);
            if (!number) {
                skip(QStringLiteral("ParseNetworkDataLine() Error 3: ") + line);
                continue;
            }
            // FormX and FormY are kept, clamped to 0-1000000, only in the result; font size and
            // thickness go unclamped to the setters, which clamp into their own ranges.
            const int clamped = static_cast<int>(std::clamp<qint64>(*number, 0, 1000000));
            if (kind == QLatin1String("FontSize"))
                layout.SetFontSize(*number);
            else if (kind == QLatin1String("LineThickness"))
                layout.SetLineThickness(*number);
            else if (kind == QLatin1String("FormX"))
                result.FormX = clamped;
            else
                result.FormY = clamped;
            ++result.LinesUsed;
        } else if (kind.isEmpty()) {
            skip(QStringLiteral("ParseNetworkDataLine() Error 2"));
        } else {
            const bool gateway = kind == GATEWAY_KEY;
            // Worked out per line from what has been read so far, so position lines before the
            // FormX and FormY lines compare against 0 and take the percentages; Build writes those
            // lines first.
            const bool sameSize = result.FormX == layout.Width() && result.FormY == layout.WindowHeight();
            // The gateway's current place, or the node's stored one (unplaced when new), fills in
            // any pixel field the line leaves empty.
            MapNode current{kind, layout.GatewayX, layout.GatewayY};
            if (!gateway)
                current = layout.NodeTable().Find(kind) != nullptr ? *layout.NodeTable().Find(kind)
                                                                   : MapNode{kind, 0, 0};
            const std::optional<Position> position = ReadPosition(fields, layout, current, sameSize);
            if (!position) {
                skip(gateway ? QStringLiteral("ParseNetworkDataLine() Error 1")
                             : QStringLiteral("ParseNetworkDataLine() Error 2"));
                continue;
            }
            WriteLog((gateway ? QStringLiteral("Gateway: ")
                              : QStringLiteral("ADR: ") + kind + QStringLiteral(". ")) +
                     QStringLiteral("absX: ") + fields.value(1) + QStringLiteral(". absY: ") +
                     fields.value(2) + QStringLiteral(". perX: ") + fields.value(3) +
                     QStringLiteral(". perY: ") + fields.value(4));
            if (gateway) {
                layout.GatewayX = position->X;
                layout.GatewayY = position->Y;
            } else {
                // The entry is added only after the record parsed, so a bad line for an unknown
                // address leaves the table unchanged.
                MapNode& node = layout.NodeTable().FindOrAddMapNode(kind);
                node.X = position->X;
                node.Y = position->Y;
            }
            ++result.LinesUsed;
        }
    }
    return result;
}

bool NwkFileClass::IsReadableRegularFile(const QString& path) {
    std::error_code error;
    const std::filesystem::path name(QFile::encodeName(path).toStdString());
    // The error_code overloads keep a missing or inaccessible path from throwing; is_regular_file
    // follows symbolic links, so a link to a regular file passes.
    if (path.isEmpty() || !std::filesystem::is_regular_file(name, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    // A size that cannot be read counts as not readable.
    return !error && size <= static_cast<std::uintmax_t>(MAX_FILE_BYTES);
}

bool NwkFileClass::ReadFile(const QString& path, RadioNetworkLayout& layout, ReadResult* result) {
    QFile file(path);
    if (!IsReadableRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("Error loading network file"));
        return false;
    }
    // The read is capped at MAX_FILE_BYTES even if the file grew after the check.
    const QByteArray bytes = file.read(MAX_FILE_BYTES);
    const ReadResult read = Parse(bytes, layout);
    if (result != nullptr)
        *result = read;
    // True even when every line was skipped; only the checks above decide the result.
    return true;
}

QByteArray NwkFileClass::Build(const RadioNetworkLayout& layout) {
    const int w = layout.Width();
    const int h = layout.Height();
    QByteArray bytes;
    bytes += (QStringLiteral("Background;") + layout.Background + QStringLiteral(";\r\n")).toUtf8();
    bytes += "FontSize;" + QByteArray::number(layout.FontSize) + ";\r\n";
    bytes += "LineThickness;" + QByteArray::number(layout.LineThickness) + ";\r\n";
    bytes += "FormX;" + QByteArray::number(w) + ";\r\n";
    // Percentages use the drawing height, while FormY records WindowHeight(); this is the same
    // pair that ReadPosition's sameSize test compares.
    bytes += "FormY;" + QByteArray::number(layout.WindowHeight()) + ";\r\n";
    bytes += PositionLine(GATEWAY_KEY, layout.GatewayX, layout.GatewayY, w, h);
    // Entries of every unit in the table are written, in first-met order, so other units'
    // positions survive the save.
    for (const MapNode& node : layout.NodeTable().Entries())
        bytes += PositionLine(node.Key, node.X, node.Y, w, h);
    return bytes;
}

bool NwkFileClass::WriteFile(const QString& path, const QByteArray& bytes, QString& reason) {
    QSaveFile file(path);
    // On any failure nothing is committed, so the file at path keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

QString NwkFileClass::WorkFolder() {
    // Without a MainClass instance the process's current directory is used.
    return MainClass::Instance() != nullptr ? MainClass::Instance()->WorkFolder() : QDir::currentPath();
}

QStringList NwkFileClass::LayoutLines(const QString& folder, const QString& mac) {
    const QString path = QDir(folder).filePath(DefaultFileName(mac));
    QFile file(path);
    if (!IsReadableRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return {};
    // Lines come without line ends and unfiltered: every complete line, whether or not it is a
    // record.
    return CompleteLines(DecodeText(file.read(MAX_FILE_BYTES)));
}

bool NwkFileClass::WriteLayoutLines(const QString& folder, const QString& mac, const QStringList& lines,
                                    QString& reason) {
    QByteArray bytes;
    // Every line gets CR LF, the last included, so CompleteLines reads them all back; an empty
    // list writes an empty file.
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return WriteFile(QDir(folder).filePath(DefaultFileName(mac)), bytes, reason);
}
