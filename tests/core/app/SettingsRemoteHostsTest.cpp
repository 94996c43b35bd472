#include "core/app/SettingsFile.h"

#include <gtest/gtest.h>

TEST(SettingsRemoteHosts, RoundTripLatestFirstAndOlderReadersSeeTheirTwoSettings) {
    SettingsValues values{3, 2, 1, {"10.0.0.9", "unit-7.site.example", "127.0.0.1"}};
    const QByteArray content = SettingsFile::Format(values);
    EXPECT_EQ(content, QByteArray("COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=1\r\nREMOTEHOST=10.0.0.9\r\n"
                                  "REMOTEHOST=unit-7.site.example\r\nREMOTEHOST=127.0.0.1\r\n"));
    // A reader that knows only the first two settings finds them where it always did.
    EXPECT_TRUE(content.startsWith("COMPORT=3\r\nWINDOWSIZE=2\r\n"));

    SettingsValues read{0, 0, 0, {"old.example"}};
    SettingsFile::ParseInto(content, read);
    EXPECT_EQ(read.ComPort, 3);
    EXPECT_EQ(read.WindowSize, 2);
    EXPECT_EQ(read.RemoteHosts, values.RemoteHosts);

    // A file written before the hosts were kept leaves the list as it was.
    SettingsValues older{0, 0, 0, {"old.example"}};
    SettingsFile::ParseInto("COMPORT=1\r\nWINDOWSIZE=0\r\n", older);
    EXPECT_EQ(older.RemoteHosts, QStringList{"old.example"});
}

TEST(SettingsRemoteHosts, NoHostCanBreakItsLineOrReadAsAnotherSetting) {
    QStringList hosts = {"a\r\nCOMPORT=9", "b WINDOWSIZE=5", "", QString(254, QLatin1Char('h')),
                         "good.example"};
    for (int i = 0; i < 12; ++i)
        hosts.append(QStringLiteral("10.0.0.%1").arg(i));
    SettingsValues values{1, 0, 0, hosts};
    const QByteArray content = SettingsFile::Format(values);
    EXPECT_EQ(content.count("REMOTEHOST="), SettingsFile::MAX_REMOTE_HOSTS);
    EXPECT_FALSE(content.contains("COMPORT=9"));
    EXPECT_FALSE(content.contains("WINDOWSIZE=5"));

    SettingsValues read;
    SettingsFile::ParseInto(content, read);
    EXPECT_EQ(read.ComPort, 1);
    EXPECT_EQ(read.WindowSize, 0);
    ASSERT_EQ(read.RemoteHosts.size(), SettingsFile::MAX_REMOTE_HOSTS);
    EXPECT_EQ(read.RemoteHosts.first(), QStringLiteral("good.example"));

    // Read back, a hand-edited line with anything but a host is passed over.
    SettingsValues edited;
    SettingsFile::ParseInto("COMPORT=2\r\nREMOTEHOST=x;rm -rf\r\nREMOTEHOST= 10.1.1.1 \r\n", edited);
    EXPECT_EQ(edited.RemoteHosts, QStringList{"10.1.1.1"});
}
