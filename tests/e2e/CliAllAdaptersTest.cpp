#include "CliTestSupport.h"

#include <QRegularExpression>

namespace {

// The demo site answers on loopback; two loopback addresses stand in for two adapters, the
// second-named one first so that its tag is no accident of being the only address.
class CliAllAdaptersTest : public CliSiteTest {
protected:
    QStringList OnTwoAdapters() const {
        QStringList options = Udp();
        options[options.indexOf(QStringLiteral("127.0.0.1"))] = QStringLiteral("127.0.0.50,127.0.0.1");
        return options;
    }
    // Each UDP request the unit heard, as "source address: bytes in hex".
    QStringList Heard(const QString& mac) {
        QStringList heard;
        for (const SimRecord& record : Site.Recorder().received(mac)) {
            if (record.Carrier == QStringLiteral("udp"))
                heard.append(record.Remote.section(QLatin1Char(':'), 0, 0) + QStringLiteral(": ") +
                             QString::fromLatin1(record.Bytes.toHex()));
        }
        return heard;
    }
};

} // namespace

TEST_F(CliAllAdaptersTest, ScanOnSeveralAdaptersNamesEachUnitsAdapter) {
    const CliResult result =
        RunInProcess(OnTwoAdapters() + QStringList{QStringLiteral("--json"), QStringLiteral("scan")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    const QList<QJsonObject> rows = result.Rows();
    ASSERT_EQ(rows.size(), Site.UnitCount());
    for (const QJsonObject& row : rows)
        EXPECT_EQ(row.value(QStringLiteral("Adapter")).toString(), QStringLiteral("127.0.0.50"));
    const QStringList heard = Heard(Mac(0));
    EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^127\\.0\\.0\\.1: "))).size(), 1);
    EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^127\\.0\\.0\\.50: "))).size(), 1);

    // One adapter: no such column.
    const CliResult single =
        RunInProcess(Udp() + QStringList{QStringLiteral("--json"), QStringLiteral("scan")});
    ASSERT_EQ(single.ExitCode, 0) << single.Err.constData();
    ASSERT_FALSE(single.Rows().isEmpty());
    EXPECT_FALSE(single.Rows().first().contains(QStringLiteral("Adapter")));
}

TEST_F(CliAllAdaptersTest, RequestsToAUnitLeaveByTheAdapterItAnsweredOn) {
    const CliResult result =
        RunInProcess(OnTwoAdapters() + QStringList{QStringLiteral("read"), Mac(0), QStringLiteral("System")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.constData();
    const QStringList heard = Heard(Mac(0));
    const QStringList fromOther = heard.filter(QRegularExpression(QStringLiteral("^127\\.0\\.0\\.1: ")));
    const QStringList fromOwn = heard.filter(QRegularExpression(QStringLiteral("^127\\.0\\.0\\.50: ")));
    // The other adapter carried the discovery only; the reads followed on the unit's own.
    ASSERT_EQ(fromOther.size(), 1) << heard.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(fromOwn.size(), 1);
    EXPECT_EQ(fromOther.first().section(QStringLiteral(": "), 1),
              fromOwn.first().section(QStringLiteral(": "), 1));
}

TEST_F(CliAllAdaptersTest, BadAdapterListsAreRefused) {
    for (const QString& value :
         {QStringLiteral("127.0.0.1,"), QStringLiteral("127.0.0.1,unit"), QStringLiteral("any")}) {
        QStringList options = Udp();
        options[options.indexOf(QStringLiteral("127.0.0.1"))] = value;
        const CliResult result = RunInProcess(options + QStringList{QStringLiteral("scan")});
        EXPECT_NE(result.ExitCode, 0) << value.toStdString();
        EXPECT_TRUE(result.Err.contains("--adapter")) << value.toStdString();
    }
}
