/*
 * Checks firmware files before an upload: reads a file from disk within the size limit, measures
 * it, sums its bytes and pulls the product and version texts out of their tags. Inspect does the
 * common work, and CheckUnitFile and CheckRadioFile build on it with the rules for each target.
 * The version helpers compare a file's version with the one a unit reports. Every check returns a
 * FirmwareFileInfo, where Accepted and Reason carry the verdict.
 */
#include "core/protocol/FirmwareFileClass.h"

#include "core/app/DebugLog.h"
#include "core/app/FindString.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QByteArray PRODUCT_TAG("PRODUCT:");
const QByteArray VERSION_TAG("PVER:");

// Shared by Inspect and ReadFile, so a file that is too large gets the same words whether it is
// refused from memory or from disk.
QString SizeLimitText() {
    return QStringLiteral("The file is larger than %1 bytes (65,536 packets of 1,024 bytes), "
                          "more than a unit can take.")
        .arg(FirmwareFileClass::MAX_FILE_BYTES);
}

// Works on a copy, so fields already filled in, such as Size, stay in the refused result.
FirmwareFileInfo Refused(FirmwareFileInfo info, const QString& reason) {
    info.Accepted = false;
    info.Reason = reason;
    return info;
}

// Dotted numbers; nothing when a part is not a number.
std::optional<QList<int>> VersionNumbers(const QString& text) {
    // An empty or blank text gives nothing, and so does an empty part ("1..2"), because toInt
    // fails on an empty string.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QList<int> numbers;
    for (const QString& part : text.trimmed().split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

} // namespace

// Rounds up to whole packets: a Size of 2049 gives (2049 + 1023) / 1024 = 3, and a Size of 0 gives
// 0.
int FirmwareFileInfo::PacketCount() const {
    return static_cast<int>((Size + FirmwareFileClass::PACKET_BYTES - 1) / FirmwareFileClass::PACKET_BYTES);
}

QString FirmwareFileInfo::KindText() const {
    return Kind == RADIO_FIRMWARE ? QStringLiteral("radio") : QStringLiteral("unit");
}

std::optional<QByteArray> FirmwareFileClass::TagValue(const QByteArray& bytes, const QByteArray& tag) {
    // Index 0 is a tag at the first byte, as good a place as any.
    const qsizetype at = FindBytes(bytes, tag);
    if (at < 0)
        return std::nullopt;
    // Example: in "xPRODUCT:ABC;" the tag starts at 1, so start is 9 and end is 12, and the value
    // is the three bytes "ABC".
    const qsizetype start = at + tag.size();
    qsizetype end = bytes.indexOf(';', start);
    if (end < 0)
        end = bytes.size(); // a value cut off by the end of the file runs to that end
    // The length is capped at TAG_VALUE_LIMIT, so a missing ";" yields at most 30 bytes rather
    // than the rest of the file.
    return bytes.mid(start, std::min<qsizetype>(end - start, TAG_VALUE_LIMIT));
}

quint16 FirmwareFileClass::Checksum(const QByteArray& bytes) {
    quint16 sum = 0;
    // Each byte is read as unsigned, so 0xFF adds 255 rather than -1, and the sum wraps at 16
    // bits: 0xFF + 0x02 gives 0x0101, and 0xFFFF + 0x01 gives 0.
    for (const char byte : bytes)
        sum = static_cast<quint16>(sum + static_cast<quint8>(byte));
    return sum;
}

FirmwareFileInfo FirmwareFileClass::Inspect(const QByteArray& bytes) {
    FirmwareFileInfo info;
    info.Size = bytes.size();
    if (bytes.isEmpty())
        return Refused(info, QStringLiteral("The file is empty."));
    if (info.Size > MAX_FILE_BYTES)
        return Refused(info, SizeLimitText());
    // Bytes and Checksum are filled only after both size checks pass; a refused result carries
    // only the Size.
    info.Bytes = bytes;
    info.Checksum = Checksum(bytes);
    // Texts in the file are one byte per character.
    info.Product = QString::fromLatin1(TagValue(bytes, PRODUCT_TAG).value_or(QByteArray()));
    info.Version = QString::fromLatin1(TagValue(bytes, VERSION_TAG).value_or(QByteArray()));
    // Kind is only a first guess from the product text, and both Check functions overwrite it with
    // their own target.
    info.Kind = info.Product.contains(QLatin1String(RADIO_PRODUCT_MARK)) ? FirmwareFileInfo::RADIO_FIRMWARE
                                                                         : FirmwareFileInfo::UNIT_FIRMWARE;
    info.Accepted = true;
    return info;
}

FirmwareFileInfo FirmwareFileClass::CheckUnitFile(const QByteArray& bytes, const QString& productInfo,
                                                  bool skipProductCheck) {
    FirmwareFileInfo info = Inspect(bytes);
    // The target is forced to unit even when the product names the radio mark, so a radio file can
    // only get through here by the product match or skipProductCheck.
    info.Kind = FirmwareFileInfo::UNIT_FIRMWARE;
    if (!info.Accepted || skipProductCheck)
        return info;
    if (info.Product.isEmpty())
        return Refused(info, QStringLiteral("Wrong firmware file: it names no product (no \"PRODUCT:\" "
                                            "tag, or an empty one)."));
    // The file is refused when FindString returns 0 for the file's product within the unit's
    // product info.
    if (FindString(productInfo, info.Product) == 0)
        return Refused(info, QStringLiteral("Wrong firmware file: it is for \"%1\", the unit is \"%2\".")
                                 .arg(info.Product, productInfo));
    return info;
}

FirmwareFileInfo FirmwareFileClass::CheckRadioFile(const QByteArray& bytes) {
    FirmwareFileInfo info = Inspect(bytes);
    // Kind is set before the checks, so a refused radio file is still reported as radio;
    // RadioVersion is filled only on acceptance.
    info.Kind = FirmwareFileInfo::RADIO_FIRMWARE;
    if (!info.Accepted)
        return info;
    if (!info.Product.contains(QLatin1String(RADIO_PRODUCT_MARK)))
        return Refused(info, QStringLiteral("Wrong firmware file: \"%1\" is not a radio firmware "
                                            "(its product does not name \"Q7 RF\").")
                                 .arg(info.Product));
    QString reason;
    const std::optional<std::array<quint8, 3>> version = ParseRadioVersion(info.Version, &reason);
    if (!version)
        return Refused(info, QStringLiteral("Wrong firmware file: ") + reason);
    info.RadioVersion = *version;
    return info;
}

bool FirmwareFileClass::ReadFile(const QString& path, QByteArray& bytes, QString& reason) {
    const QFileInfo fileInfo(path);
    if (!fileInfo.exists() || !fileInfo.isFile()) {
        reason = QStringLiteral("There is no file %1.").arg(path);
        return false;
    }
    // A file too large to send is refused before a byte of it is read.
    if (fileInfo.size() > MAX_FILE_BYTES) {
        reason = SizeLimitText();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Unable to read %1: %2.").arg(path, file.errorString());
        return false;
    }
    // Reading at most one byte over the limit still catches a file that grew after the size check,
    // without loading all of it.
    bytes = file.read(MAX_FILE_BYTES + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = QStringLiteral("Unable to read %1: %2.").arg(path, file.errorString());
        bytes.clear();
        return false;
    }
    if (bytes.size() > MAX_FILE_BYTES) {
        reason = SizeLimitText();
        bytes.clear();
        return false;
    }
    return true;
}

std::optional<std::array<quint8, 3>> FirmwareFileClass::ParseRadioVersion(const QString& text,
                                                                          QString* reason) {
    // reason may be null, and then only the empty result tells of the failure.
    auto fail = [&](const QString& why) -> std::optional<std::array<quint8, 3>> {
        if (reason != nullptr)
            *reason = why;
        return std::nullopt;
    };
    if (text.isEmpty())
        return fail(QStringLiteral("it has no version (no \"PVER:\" tag, or an empty one)."));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return fail(QStringLiteral("its version \"%1\" is not three numbers joined by \".\".").arg(text));
    std::array<quint8, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        if (parts[i].isEmpty())
            continue; // an empty part counts as 0
        bool ok = false;
        // Base 10 only, and the value must be at most 255 to fit a quint8; "1.256.0" is refused on
        // "256".
        const uint number = parts[i].toUInt(&ok, 10);
        if (!ok || number > 255)
            return fail(QStringLiteral("its version \"%1\" holds \"%2\", not a number from 0 to 255.")
                            .arg(text, parts[i]));
        numbers[static_cast<size_t>(i)] = static_cast<quint8>(number);
    }
    return numbers;
}

QString FirmwareFileClass::UnitVersionOf(const QString& productInfo) {
    const qsizetype at = productInfo.lastIndexOf(QLatin1String(" v"));
    // Example: "Unit v2.3 " gives "2.3"; with no " v" the result is empty, and IsOlderVersion then
    // returns false.
    return at < 0 ? QString() : productInfo.mid(at + 2).trimmed();
}

bool FirmwareFileClass::IsOlderVersion(const QString& fileVersion, const QString& unitVersion) {
    const std::optional<QList<int>> file = VersionNumbers(fileVersion);
    const std::optional<QList<int>> unit = VersionNumbers(unitVersion);
    // A version that does not parse never counts as older, so an odd version never stops an
    // upload.
    if (!file || !unit)
        return false;
    // Missing parts count as 0: "1.2" against "1.2.0" is equal (false), and "1.2" against "1.10"
    // compares 2 with 10 (true).
    for (qsizetype i = 0; i < std::max(file->size(), unit->size()); ++i) {
        const int a = i < file->size() ? file->at(i) : 0;
        const int b = i < unit->size() ? unit->at(i) : 0;
        if (a != b)
            return a < b;
    }
    return false;
}
