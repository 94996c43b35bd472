#include "core/app/SettingsFile.h"

#include <gtest/gtest.h>

TEST(SettingsAllAdapters, TheChoiceIsAnAddedLineThatOtherSettingsReadPast) {
    SettingsValues chosen{3, 2, 1, {QStringLiteral("10.0.0.5")}, true};
    const QByteArray content = SettingsFile::Format(chosen);
    // The earlier lines stay exactly as before; the choice comes last.
    EXPECT_EQ(
        content,
        QByteArray("COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=1\r\nREMOTEHOST=10.0.0.5\r\nALLADAPTERS=1\r\n"));

    SettingsValues read;
    ASSERT_TRUE(SettingsFile::ParseInto(content, read));
    EXPECT_EQ(read.ComPort, 3);
    EXPECT_EQ(read.WindowSize, 2);
    EXPECT_EQ(read.Language, 1);
    EXPECT_EQ(read.RemoteHosts, QStringList({QStringLiteral("10.0.0.5")}));
    EXPECT_TRUE(read.AllAdapters);

    // Without the choice nothing is added, and a file without the line (or with another value)
    // means one adapter.
    chosen.AllAdapters = false;
    EXPECT_FALSE(SettingsFile::Format(chosen).contains("ALLADAPTERS"));
    for (const QByteArray& text : {QByteArray("COMPORT=3\r\n"), QByteArray("COMPORT=3\r\nALLADAPTERS=0\r\n"),
                                   QByteArray("COMPORT=3\r\nALLADAPTERS=x\r\n")}) {
        SettingsValues values;
        SettingsFile::ParseInto(text, values);
        EXPECT_FALSE(values.AllAdapters) << text.constData();
    }
}
