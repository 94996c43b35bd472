/*
 * Runs the map command in process against the demo gateway unit and checks the positions it
 * prints, the layout file it saves, rescaling when that file is read at a larger size, and hidden
 * end devices. Map adds the connection options, --json, the command and the unit's MAC in front of
 * each call's extra arguments, and Row picks one printed row by address. The second test expects
 * exit code 2 for malformed sizes and for a layout path that is a named pipe.
 */
#include "CliTestSupport.h"
#include "core/map/NwkFileClass.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

constexpr int GATEWAY_UNIT = 1; // the demo unit with 14 wireless devices

class CliMapTest : public CliSiteTest {
protected:
    // Each call builds a fresh argument list, so --save, --nwk or --hide-end-devices from one call
    // never carry into the next.
    CliResult Map(const QStringList& arguments) {
        return RunInProcess(Tcp(GATEWAY_UNIT) +
                            QStringList{QStringLiteral("--json"), QStringLiteral("map"), Mac(GATEWAY_UNIT)} +
                            arguments);
    }
    static QJsonObject Row(const CliResult& result, const QString& address) {
        for (const QJsonObject& row : result.Rows())
            if (row.value(QStringLiteral("Address")).toString() == address)
                return row;
        // An empty object when no row has the address, so the caller's value lookup gives an empty
        // text and its comparison fails instead of crashing.
        return {};
    }
};

TEST_F(CliMapTest, LaysTheNetworkOutAsTheWindowDoesAndWritesTheLayoutFile) {
    const QString file = QDir(WorkDir()).filePath(QStringLiteral("layout.nwk"));
    CliResult result = Map({QStringLiteral("--save"), file});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), 15); // the gateway and every device
    EXPECT_EQ(rows.first().value(QStringLiteral("X")).toString(), QStringLiteral("500"));
    EXPECT_EQ(rows.first().value(QStringLiteral("Y")).toString(), QStringLiteral("5"));
    for (const QJsonObject& row : rows)
        EXPECT_EQ(row.value(QStringLiteral("Shown")).toString(), QStringLiteral("Yes"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        saved.readAll().startsWith("Background;;\r\nFontSize;8;\r\nLineThickness;2;\r\nFormX;1000;\r\n"));

    // Read at twice the size, every place lands in proportion (within the percentages' rounding).
    const QString device = rows.at(3).value(QStringLiteral("Address")).toString();
    // X is taken from the layout read at 1000 wide (the saved file starts with FormX;1000), so at
    // 2000 wide the same device should sit near 2 * x; the tolerance of 20 covers the rounding of
    // the stored percentages.
    const int x = rows.at(3).value(QStringLiteral("X")).toString().toInt();
    result = Map({QStringLiteral("--size"), QStringLiteral("2000x1400"), QStringLiteral("--nwk"), file});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    EXPECT_EQ(Row(result, QStringLiteral("0000000000000000")).value(QStringLiteral("X")).toString(),
              QStringLiteral("1000"));
    EXPECT_NEAR(Row(result, device).value(QStringLiteral("X")).toString().toInt(), 2 * x, 20);

    result = Map({QStringLiteral("--hide-end-devices")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    int hidden = 0;
    for (const QJsonObject& row : result.Rows())
        hidden += row.value(QStringLiteral("Shown")).toString() == QLatin1String("No") ? 1 : 0;
    EXPECT_GT(hidden, 0);
}

TEST_F(CliMapTest, RefusesBadSizesAndLayoutFilesThatAreNoFiles) {
    // The cases are a zero width, a missing height, non-numeric parts and an oversized width, and
    // each must end with exit code 2.
    for (const char* size : {"0x700", "1000", "axb", "99999x10"}) {
        const CliResult result = Map({QStringLiteral("--size"), QString::fromLatin1(size)});
        EXPECT_EQ(result.ExitCode, 2) << size;
    }
    QDir().mkpath(WorkDir());
    const QString fifo = QDir(WorkDir()).filePath(QStringLiteral("pipe.nwk"));
    // The named pipe exists at the path but is not a regular file, and the run must refuse it with
    // exit code 2 and the read error.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const CliResult result = Map({QStringLiteral("--nwk"), fifo});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_TRUE(result.Err.contains("Unable to read the layout file"));
}

} // namespace
