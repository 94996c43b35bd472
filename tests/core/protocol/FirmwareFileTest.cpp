/*
 * Checks the firmware file rules of FirmwareFileClass without any upload. CheckUnitFile reads
 * PRODUCT: and PVER: tags found anywhere in the bytes, and accepts a file only when its product
 * matches the unit's, unless the skip flag is set. Inspect reports the size and packet count, and
 * refuses files over MAX_FILE_BYTES; ReadFile refuses missing or oversized files. CheckRadioFile
 * wants a three-part byte version, and IsOlderVersion compares dotted versions by number. Table
 * rows run under SCOPED_TRACE, so a failure names its row.
 */
#include "core/protocol/FirmwareFileClass.h"
#include "support/TempHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Appends 0x11 filler until the result is size bytes long. A head that is already that long or
// longer comes back unchanged, because the fill count is clamped at zero. Padded("x", 2500) is one
// byte of head and 2,499 of filler.
QByteArray Padded(const QByteArray& head, int size) {
    QByteArray bytes = head;
    bytes.append(QByteArray(std::max<qsizetype>(0, size - head.size()), '\x11'));
    return bytes;
}

// The unit's name and version, separated by a space. A file's PRODUCT tag is matched against the
// name, and UnitVersionOf takes the part after the space.
const QString UNIT_PRODUCT = QStringLiteral("RDM22SMS v4.1.0");

} // namespace

TEST(FirmwareFileTest, UnitFileDecisions) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Skip;
        bool Accepted;
        const char* Product;
        const char* Version;
    };
    // Filler holding no tag text, so tags are found only where a row puts them.
    const QByteArray body(600, '\x5A');
    // Product and Version are reported even for refused files, as the "empty product" and "other
    // product" rows show. A value stops at its ";" and is at most 30 characters long, so 40 nines
    // come back as 30.
    const Case cases[] = {
        // A tag at the very first byte is found like any other.
        {"tag at byte 0", "PRODUCT:RDM22SMS;PVER:4.2.1;" + body, false, true, "RDM22SMS", "4.2.1"},
        {"tags inside", body + "PRODUCT:RDM22SMS;" + body + "PVER:4.2.1;", false, true, "RDM22SMS", "4.2.1"},
        {"no tags", body, false, false, "", ""},
        {"empty product", "PRODUCT:;PVER:1.0;" + body, false, false, "", "1.0"},
        {"other product", "PRODUCT:XG900;PVER:1.0;" + body, false, false, "XG900", "1.0"},
        {"other product, debug mode", "PRODUCT:XG900;PVER:1.0;" + body, true, true, "XG900", "1.0"},
        // A value cut off by the end of the file runs to that end, never past it.
        {"tag at the end without ;", body + "PRODUCT:RDM22SMS;PVER:4.3", false, true, "RDM22SMS", "4.3"},
        {"value limited to 30", "PRODUCT:RDM22SMS;PVER:" + QByteArray(40, '9') + ";", false, true, "RDM22SMS",
         "999999999999999999999999999999"},
        {"empty file", QByteArray(), true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FirmwareFileInfo info = FirmwareFileClass::CheckUnitFile(c.Bytes, UNIT_PRODUCT, c.Skip);
        EXPECT_EQ(info.Accepted, c.Accepted) << info.Reason.toStdString();
        // A refusal always comes with a reason, and an accepted file never has one.
        EXPECT_EQ(info.Accepted, info.Reason.isEmpty());
        // Product and Version are not compared for the empty file, which even the skip flag does
        // not save.
        if (!c.Bytes.isEmpty()) {
            EXPECT_EQ(info.Product, QLatin1String(c.Product));
            EXPECT_EQ(info.Version, QLatin1String(c.Version));
        }
    }
}

TEST(FirmwareFileTest, SizeChecksumAndPackets) {
    const FirmwareFileInfo exact = FirmwareFileClass::Inspect(Padded("PRODUCT:RDM22SMS;", 1024));
    EXPECT_EQ(exact.Size, 1024);
    // With 1,024-byte packets, 1,024 bytes fill exactly one packet and 2,500 bytes need three
    // (1,024 + 1,024 + 452).
    EXPECT_EQ(exact.PacketCount(), 1);
    EXPECT_EQ(FirmwareFileClass::Inspect(Padded("x", 2500)).PacketCount(), 3);
    // The checksum is the byte sum kept to 16 bits: 300 × 255 = 76,500, and 76,500 − 65,536 =
    // 10,964.
    EXPECT_EQ(FirmwareFileClass::Checksum(QByteArray(300, '\xFF')), static_cast<quint16>(300 * 255 % 65536));

    // Packet numbers are 16 bits: one byte more than 65,536 packets is refused before anything is sent.
    const QByteArray largest(FirmwareFileClass::MAX_FILE_BYTES, '\0');
    EXPECT_TRUE(FirmwareFileClass::Inspect(largest).Accepted);
    // The 65,536 packets are numbered 0 to 65,535, the whole 16-bit range.
    EXPECT_EQ(FirmwareFileClass::Inspect(largest).PacketCount(), 65536);
    EXPECT_FALSE(FirmwareFileClass::Inspect(largest + "x").Accepted);
}

TEST(FirmwareFileTest, ReadFileRefusesMissingAndHugeFilesUnread) {
    QTemporaryDir dir;
    QByteArray bytes;
    QString reason;
    // A path that does not exist fails with a reason set.
    EXPECT_FALSE(FirmwareFileClass::ReadFile(dir.filePath(QStringLiteral("none.bin")), bytes, reason));
    EXPECT_FALSE(reason.isEmpty());

    // 100 MB, sparse: refused by its size alone.
    QFile huge(dir.filePath(QStringLiteral("huge.bin")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(100LL * 1000 * 1000));
    huge.close();
    reason.clear();
    EXPECT_FALSE(FirmwareFileClass::ReadFile(huge.fileName(), bytes, reason));
    // The output stays empty because nothing was read into it.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(reason.contains(QLatin1String("larger"))) << reason.toStdString();
}

TEST(FirmwareFileTest, RadioFileDecisions) {
    struct Case {
        const char* Version;
        bool Accepted;
        std::array<quint8, 3> Bytes;
    };
    // A radio version has exactly three dot-separated parts, each 0 to 255. An empty part counts
    // as 0, so "1..3" gives 1, 0, 3. A missing or extra part, a non-digit or 256 refuses the file.
    const Case cases[] = {
        {"1.2.3", true, {1, 2, 3}}, {"1..3", true, {1, 0, 3}}, {"..", true, {0, 0, 0}},
        {"1.256.3", false, {}},     {"1.2", false, {}},        {"1.2.3.4", false, {}},
        {"1.x.3", false, {}},       {"", false, {}},           {"255.255.255", true, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        const QByteArray file =
            "PRODUCT:Q7 RF Gateway;PVER:" + QByteArray(c.Version) + ";" + QByteArray(100, 'r');
        const FirmwareFileInfo info = FirmwareFileClass::CheckRadioFile(file);
        EXPECT_EQ(info.Accepted, c.Accepted) << info.Reason.toStdString();
        // Kind is RADIO_FIRMWARE even when the file is refused.
        EXPECT_EQ(info.Kind, FirmwareFileInfo::RADIO_FIRMWARE);
        if (c.Accepted) {
            EXPECT_EQ(info.RadioVersion, c.Bytes);
        }
    }
    // A unit file is no radio file, whatever its version.
    EXPECT_FALSE(FirmwareFileClass::CheckRadioFile("PRODUCT:RDM22SMS;PVER:1.2.3;").Accepted);
}

TEST(FirmwareFileTest, OlderVersionWarning) {
    EXPECT_EQ(FirmwareFileClass::UnitVersionOf(UNIT_PRODUCT), QStringLiteral("4.1.0"));
    EXPECT_TRUE(FirmwareFileClass::IsOlderVersion(QStringLiteral("4.0.9"), QStringLiteral("4.1.0")));
    // Parts are compared as numbers, so 4.10 is newer than 4.9. A version with fewer parts is
    // older when the parts it has are equal ("4.1" before "4.1.2"). An equal version is not older,
    // and text that is not a version never counts as older.
    EXPECT_TRUE(FirmwareFileClass::IsOlderVersion(QStringLiteral("4.1"), QStringLiteral("4.1.2")));
    EXPECT_FALSE(FirmwareFileClass::IsOlderVersion(QStringLiteral("4.10.0"), QStringLiteral("4.9.0")));
    EXPECT_FALSE(FirmwareFileClass::IsOlderVersion(QStringLiteral("4.1.0"), QStringLiteral("4.1.0")));
    EXPECT_FALSE(FirmwareFileClass::IsOlderVersion(QStringLiteral("beta"), QStringLiteral("4.1.0")));
}
