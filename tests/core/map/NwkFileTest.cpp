/*
 * Tests NwkFileClass, which reads and writes the map layout as semicolon-terminated lines for
 * settings, the form size, the gateway under key 0000 and the nodes. Each position is given in
 * pixels and in percent of the drawing area. Parsing fills a RadioNetworkLayout bound to the
 * MapNodeTable held by the Map helper. The tests cover percentage scaling, which lines are
 * accepted, clamping, byte-exact round trips, Latin-1 fallback, refusing non-regular or huge
 * files, and keeping the old file when a write fails.
 */
#include "MapTestNetwork.h"
#include "core/map/NwkFileClass.h"
#include "core/map/RadioNetworkLayout.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Map {
    MapNodeTable Nodes;
    RadioNetworkLayout Layout{Nodes};
    // The area in pixels that percentages are scaled against.
    explicit Map(int w = 1000, int h = 700) { Layout.SetArea(w, h); }
    QPoint Node(const char* key) const {
        const MapNode* node = Nodes.Find(QString::fromLatin1(key));
        // (-1, -1) marks a key that has no node.
        return node != nullptr ? QPoint(node->X, node->Y) : QPoint(-1, -1);
    }
};

TEST(NwkFileTest, PercentagesWinOverPixelsAndZeroPercentKeepsOnePixel) {
    Map map(1000, 700);
    // For A, 0% of x becomes 1 pixel rather than 0, and 25% of 700 gives 175; the gateway's 50%
    // and 10% give 500 and 70.
    NwkFileClass::Parse("A;120;80;0;25;\r\nB;300;200;;;\r\n0000;10;20;50;10;\n", map.Layout);
    EXPECT_EQ(map.Node("A"), QPoint(1, 175));
    EXPECT_EQ(map.Node("B"), QPoint(300, 200)); // no percentages: the pixels
    EXPECT_EQ(QPoint(map.Layout.GatewayX, map.Layout.GatewayY), QPoint(500, 70));
}

TEST(NwkFileTest, OnlyCompleteLinesEndingInSemicolonAreRead) {
    Map map;
    // LinesUsed is 2, for LineThickness and C; the refused lines and the unterminated D are not
    // counted.
    const NwkFileClass::ReadResult result =
        NwkFileClass::Parse("FontSize;12\r\nBackground;a.b;\r\nLineThickness;5;\r\n\x01"
                            "C;100;100;;;\r\nD;200;200;;;",
                            map.Layout);
    EXPECT_EQ(map.Layout.FontSize, RadioNetworkLayout::DEFAULT_FONT_SIZE); // no final ";"
    EXPECT_TRUE(map.Layout.Background.isEmpty());                          // name under 4 characters
    EXPECT_EQ(map.Layout.LineThickness, 5);
    EXPECT_EQ(map.Node("C"), QPoint(100, 100));              // the control character is dropped
    EXPECT_EQ(map.Nodes.Find(QStringLiteral("D")), nullptr); // last line without its line end
    EXPECT_EQ(result.LinesUsed, 2);
}

TEST(NwkFileTest, LayoutWrittenAtOneSizeLandsInProportionAtAnother) {
    Map small(800, 500);
    small.Layout.GatewayX = 400;
    small.Layout.GatewayY = 50;
    small.Nodes.FindOrAddMapNode(QStringLiteral("00124B0000000001")) = {QStringLiteral("00124B0000000001"),
                                                                        200, 250};
    // 200 of 800 and 250 of 500 are written as 25 and 50 percent.
    const QByteArray bytes = NwkFileClass::Build(small.Layout);
    EXPECT_TRUE(bytes.contains("00124B0000000001;200;250;25;50;\r\n"));

    Map big(1600, 1000);
    // At 1600 by 1000 the percentages decide: 25% and 50% give (400, 500), and the gateway's 50%
    // and 10% give (800, 100).
    const NwkFileClass::ReadResult result = NwkFileClass::Parse(bytes, big.Layout);
    EXPECT_EQ(result.FormX, 800);
    // FormY is the area height plus the control row.
    EXPECT_EQ(result.FormY, 500 + RadioNetworkLayout::CONTROL_ROW_HEIGHT);
    EXPECT_EQ(big.Node("00124B0000000001"), QPoint(400, 500));
    EXPECT_EQ(QPoint(big.Layout.GatewayX, big.Layout.GatewayY), QPoint(800, 100));
    EXPECT_EQ(big.Nodes.Find(QStringLiteral("FormX")), nullptr); // size lines are no nodes
}

TEST(NwkFileTest, WriteReadWriteGivesTheSameBytes) {
    Map first;
    first.Layout.Background = QStringLiteral("/home/tech/Plan Kök.png");
    first.Layout.SetFontSize(11);
    first.Layout.SetLineThickness(3);
    first.Layout.GatewayX = 503;
    first.Layout.GatewayY = 7;
    first.Nodes.FindOrAddMapNode(QStringLiteral("B")) = {QStringLiteral("B"), 125, 83};
    first.Nodes.FindOrAddMapNode(QStringLiteral("C")); // never placed
    first.Nodes.FindOrAddMapNode(QStringLiteral("A")) = {QStringLiteral("A"), 5, 699};
    // Percentages are truncated: 125 of 1000 gives 12 and 83 of 700 gives 11, and the gateway's
    // 503 and 7 give 50 and 1. FormY 764 is the 700 area plus the control row, and nodes follow
    // the order they were added, B before C.
    const QByteArray written = NwkFileClass::Build(first.Layout);
    EXPECT_TRUE(written.startsWith(
        "Background;/home/tech/Plan K\xC3\xB6k.png;\r\nFontSize;11;\r\nLineThickness;3;\r\n"
        "FormX;1000;\r\nFormY;764;\r\n0000;503;7;50;1;\r\nB;125;83;12;11;\r\nC;0;0;0;0;\r\n"));

    Map second;
    NwkFileClass::Parse(written, second.Layout);
    // Reading and writing again must reproduce every byte, the unplaced node included.
    EXPECT_EQ(NwkFileClass::Build(second.Layout), written);
    EXPECT_EQ(second.Node("C"), QPoint(0, 0)); // still unplaced, not piled up in the corner
}

TEST(NwkFileTest, ValuesFromAFileAreClampedAndBadNumbersSkipped) {
    struct Case {
        const char* Line;
        int FontSize;
        int Thickness;
        QPoint Node; // of "N", (-1, -1) when it has none
    };
    // 8 and 2 are the values a line leaves untouched: FontSize clamps to 6..72, LineThickness to
    // 1..20, and "big" is ignored. Node x clamps between 1 and the 1000-pixel width, y from 0, and
    // percentages clamp the same way, while non-numeric or overflowing coordinates drop the node.
    const Case cases[] = {
        {"FontSize;0;", 6, 2, {-1, -1}},
        {"FontSize;-3;", 6, 2, {-1, -1}},
        {"FontSize;500;", 72, 2, {-1, -1}},
        {"FontSize;big;", 8, 2, {-1, -1}},
        {"LineThickness;1000;", 8, 20, {-1, -1}},
        {"LineThickness;0;", 8, 1, {-1, -1}},
        {"N;99999;-50;;;", 8, 2, {1000, 0}},
        {"N;-5;10;;;", 8, 2, {1, 10}},
        {"N;10;10;400;-20;", 8, 2, {1000, 0}},
        {"N;10;ten;;;", 8, 2, {-1, -1}},
        {"N;99999999999999999999;1;;;", 8, 2, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        LogCapture log;
        Map map;
        NwkFileClass::Parse(QByteArray(c.Line) + "\r\n", map.Layout);
        EXPECT_EQ(map.Layout.FontSize, c.FontSize);
        EXPECT_EQ(map.Layout.LineThickness, c.Thickness);
        EXPECT_EQ(map.Node("N"), c.Node);
        // Error 2 is expected only for node lines that are refused, not for clamped nodes or
        // settings lines.
        const bool badNode = c.Node == QPoint(-1, -1) && QByteArray(c.Line).startsWith("N;");
        EXPECT_EQ(log.contains(QStringLiteral("ParseNetworkDataLine() Error 2")), badNode);
    }
}

TEST(NwkFileTest, ManyAndDuplicateNodesAndAZeroHeightFile) {
    // A FormY of 0 describes a zero-height form.
    QByteArray bytes = "FormX;1000;\r\nFormY;0;\r\n0000;0;0;;;\r\n";
    // x cycles through 1..900, so every value is within the area.
    for (int i = 0; i < 10000; ++i)
        bytes += "K" + QByteArray::number(i) + ";" + QByteArray::number(1 + i % 900) + ";40;;;\r\n";
    // A second K7 line after all the others.
    bytes += "K7;333;44;;;\r\n";
    Map map;
    const NwkFileClass::ReadResult result = NwkFileClass::Parse(bytes, map.Layout);
    EXPECT_EQ(result.FormY, 0);
    EXPECT_EQ(map.Nodes.Count(), 10000);
    EXPECT_EQ(map.Node("K7"), QPoint(333, 44)); // the later line wins
    // The positions read take no drawing slot: a unit's own devices still all get a place.
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    for (uint16_t nwk = 1; nwk <= 3; ++nwk)
        AddMapDevice(unit, nwk, 0, 1);
    EXPECT_EQ(map.Layout.Redraw(unit).PlacedCount, 3);
    // The line count is 5 other lines, the gateway line and 10003 node lines: the 10000 read plus
    // the three devices placed by Redraw.
    EXPECT_EQ(NwkFileClass::Build(map.Layout).count("\r\n"), 5 + 1 + 10003);
}

TEST(NwkFileTest, EightBitFilesOfTheOlderToolReadAsLatin1) {
    Map map;
    // A lone \xF6 byte is not valid UTF-8, so the line is read as Latin-1.
    NwkFileClass::Parse("Background;C:\\Bilder\\K\xF6k.bmp;\r\n", map.Layout);
    EXPECT_EQ(map.Layout.Background, QStringLiteral("C:\\Bilder\\Kök.bmp"));
    // Valid UTF-8 is still read as UTF-8.
    NwkFileClass::Parse("Background;/srv/K\xC3\xB6k.png;\r\n", map.Layout);
    EXPECT_EQ(map.Layout.Background, QStringLiteral("/srv/Kök.png"));
}

TEST(NwkFileTest, OnlySmallRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("plan.png"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.nwk"));
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    // An empty regular file is accepted.
    QFile(regular).open(QIODevice::WriteOnly);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        QFile big(huge);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(200LL * 1024 * 1024)); // sparse: no 200 MB written
    }
    EXPECT_TRUE(NwkFileClass::IsReadableRegularFile(regular));
    EXPECT_FALSE(NwkFileClass::IsReadableRegularFile(fifo));
    // Too large, even though no data was written; /dev/zero is a device and the folder is not a
    // file.
    EXPECT_FALSE(NwkFileClass::IsReadableRegularFile(huge));
    EXPECT_FALSE(NwkFileClass::IsReadableRegularFile(QStringLiteral("/dev/zero")));
    EXPECT_FALSE(NwkFileClass::IsReadableRegularFile(dir.path()));
    LogCapture log;
    Map map;
    EXPECT_FALSE(NwkFileClass::ReadFile(fifo, map.Layout)); // returns at once, never blocks
    EXPECT_TRUE(log.contains(QStringLiteral("Error loading network file")));
    // The path of an unusable background is still kept, so it is written back unchanged.
    NwkFileClass::Parse("Background;/dev/zero;\r\n", map.Layout);
    EXPECT_EQ(map.Layout.Background, QStringLiteral("/dev/zero"));
}

TEST(NwkFileTest, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("02-3C-A7-00-03-02_NetworkInfo.nwk"));
    QString reason;
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(NwkFileClass::WriteFile(dir.filePath(QStringLiteral("no/such/dir/x.nwk")), "x", reason));
    ASSERT_TRUE(NwkFileClass::WriteFile(path, "old;\r\n", reason));
    // The folder is made readable but not writable, so replacing the file must fail.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = NwkFileClass::WriteFile(path, "new;\r\n", reason);
    // Write permission is restored before any assertion can return, so QTemporaryDir can still
    // remove the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A process that ignores folder permissions writes anyway, and there is nothing left to check.
    if (written)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_FALSE(reason.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old bytes remain after the failed write.
    EXPECT_EQ(file.readAll(), QByteArray("old;\r\n"));
}

} // namespace
