#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// What a firmware file says about itself and whether it may go to a unit. The windows and the
// command line ask the same questions here, so a file refused in one is refused in the other.
//
// A firmware file is any binary file holding the tags "PRODUCT:" and "PVER:", each followed by a
// value that ends at the next ";" (at most 30 characters are taken). The file checksum is the
// 16-bit sum of all its bytes.
struct FirmwareFileInfo {
    enum Target : quint8 { UNIT_FIRMWARE = 0, RADIO_FIRMWARE = 1 };

    bool Accepted = false;
    // Why the file was refused, in plain words (empty when accepted).
    QString Reason;
    QString Product;
    QString Version;
    qint64 Size = 0;
    quint16 Checksum = 0;
    Target Kind = UNIT_FIRMWARE;
    // Radio firmware: the three version numbers the start entry carries.
    std::array<quint8, 3> RadioVersion{};
    QByteArray Bytes;

    int PacketCount() const;
    // "unit" or "radio".
    QString KindText() const;
};

class FirmwareFileClass {
public:
    static constexpr int PACKET_BYTES = 1024;
    // Packet numbers are 16 bits wide: 65,536 packets of 1,024 bytes is the most a unit can take.
    static constexpr qint64 MAX_FILE_BYTES = 65536LL * PACKET_BYTES;
    static constexpr int TAG_VALUE_LIMIT = 30;
    // Radio files name this in their product.
    static constexpr const char* RADIO_PRODUCT_MARK = "Q7 RF";

    // The text after the tag up to the next ";" (or at most 30 characters, or the end of the
    // file), or nothing when the tag is not in the file. A tag at the very first byte counts.
    static std::optional<QByteArray> TagValue(const QByteArray& bytes, const QByteArray& tag);
    static quint16 Checksum(const QByteArray& bytes);

    // Size, checksum, product and version of the bytes, without deciding anything about a unit.
    // Refused only when the size is impossible (empty, or more than 65,536 packets).
    static FirmwareFileInfo Inspect(const QByteArray& bytes);

    // A unit firmware file for a unit whose product info (key 105) is productInfo: accepted when
    // it names a product and that name occurs in the product info. skipProductCheck lets any file
    // with a sound size through; only the debug mode entered with the hidden code may ask for it.
    static FirmwareFileInfo CheckUnitFile(const QByteArray& bytes, const QString& productInfo,
                                          bool skipProductCheck = false);
    // A radio firmware file: its product names "Q7 RF" and its version is three numbers 0-255.
    static FirmwareFileInfo CheckRadioFile(const QByteArray& bytes);

    // Reads a file for one of the checks above; files that cannot be read or are too large are
    // refused without reading them whole. bytes is filled only when the file was read.
    static bool ReadFile(const QString& path, QByteArray& bytes, QString& reason);

    // Three numbers 0-255 joined by "."; an empty part counts as 0 ("1..3" is 1, 0, 3).
    static std::optional<std::array<quint8, 3>> ParseRadioVersion(const QString& text, QString* reason);

    // The version a unit reports: the text after the last " v" of its product info.
    static QString UnitVersionOf(const QString& productInfo);
    // True when both are dotted numbers and fileVersion is the lower one.
    static bool IsOlderVersion(const QString& fileVersion, const QString& unitVersion);
};
