#include "core/app/SettingsFile.h"

#include "core/app/MainClass.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

TEST(SettingsFile, ParsesEachKeyAtItsFirstOccurrence) {
    struct Case {
        const char* Content;
        int ComPort;
        int WindowSize;
    } cases[] = {
        {"COMPORT=3\r\nWINDOWSIZE=2\r\n", 3, 2},
        {"COMPORT=3\r\n", 3, 7}, // only one key: the other stays
        {"WINDOWSIZE=2", 5, 2},
        {"xxCOMPORT=  -4 junk WINDOWSIZE=0", -4, 0}, // found anywhere in the text
        {"COMPORT=1\nCOMPORT=9\n", 1, 7},            // first occurrence wins
        {"COMPORT=\r\nWINDOWSIZE=abc", 5, 7},        // half-written values leave the settings
        {"COMPORT=65535", 5, 7},                     // 65535 means "not read"
        {"COMPORT=99999999999", 5, 7},               // out of range: not read
        {"", 5, 7},
        {"\xff\xfe\x00garbage", 5, 7},
    };
    for (const Case& c : cases) {
        SettingsValues values{5, 7};
        SettingsFile::ParseInto(QByteArray(c.Content), values);
        EXPECT_EQ(values.ComPort, c.ComPort) << c.Content;
        EXPECT_EQ(values.WindowSize, c.WindowSize) << c.Content;
    }
}

TEST(SettingsFile, SavesTwoCrLfLinesAndLoadsThemBack) {
    TempHome home;
    MainClass main;
    EXPECT_EQ(main.ApplicationFolder(), home.appFolder());
    EXPECT_TRUE(QDir(home.appFolder()).exists());

    EXPECT_FALSE(main.LoadSettings()); // no file yet: defaults stay
    EXPECT_EQ(main.ComPort, 0);
    EXPECT_EQ(main.WindowSize, 0);

    main.ComPort = 3;
    ASSERT_TRUE(main.SaveSettings(2));
    QFile file(main.SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=0\r\n"));

    MainClass again;
    ASSERT_TRUE(again.LoadSettings());
    EXPECT_EQ(again.ComPort, 3);
    EXPECT_EQ(again.WindowSize, 2);
}

TEST(SettingsFile, TheLanguageLineIsAThirdLineThatTwoLineFilesAndOldReadersDoWithout) {
    struct Case {
        const char* Content;
        int ComPort;
        int WindowSize;
        int Language;
    } cases[] = {
        {"COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=1\r\n", 3, 2, 1},
        {"COMPORT=3\r\nWINDOWSIZE=2\r\n", 3, 2, 0}, // a file of an older program: English
        {"LANGUAGE=1\r\n", 5, 7, 1},
        {"COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=7\r\n", 3, 2, 0}, // no such language: unchanged
        {"COMPORT=3\r\nWINDOWSIZE=2\r\nLANGUAGE=\r\n", 3, 2, 0},
    };
    for (const Case& c : cases) {
        SettingsValues values{5, 7, 0};
        SettingsFile::ParseInto(QByteArray(c.Content), values);
        EXPECT_EQ(values.ComPort, c.ComPort) << c.Content;
        EXPECT_EQ(values.WindowSize, c.WindowSize) << c.Content;
        EXPECT_EQ(values.Language, c.Language) << c.Content;
    }

    // What this program writes, read the way a program that knows two lines reads it: each tag
    // searched for in the whole text, the language line never taken for either.
    const QByteArray written = SettingsFile::Format(SettingsValues{4, 2, SettingsFile::LANGUAGE_SWEDISH});
    EXPECT_EQ(written, QByteArray("COMPORT=4\r\nWINDOWSIZE=2\r\nLANGUAGE=1\r\n"));
    SettingsValues older{0, 0, 0};
    SettingsFile::ParseInto(written.left(written.indexOf("LANGUAGE")), older);
    SettingsValues newer{0, 0, 0};
    SettingsFile::ParseInto(written, newer);
    EXPECT_EQ(newer.ComPort, older.ComPort);
    EXPECT_EQ(newer.WindowSize, older.WindowSize);
    EXPECT_EQ(newer.Language, SettingsFile::LANGUAGE_SWEDISH);

    TempHome home;
    MainClass main;
    main.Language = SettingsFile::LANGUAGE_SWEDISH;
    ASSERT_TRUE(main.SaveSettings(0));
    MainClass again;
    ASSERT_TRUE(again.LoadSettings());
    EXPECT_EQ(again.Language, SettingsFile::LANGUAGE_SWEDISH);
}

TEST(SettingsFile, AWriteThatFailsHalfwayKeepsThePreviousSettings) {
    TempHome home;
    const QString path = home.path() + QStringLiteral("/") + SettingsFile::FILE_NAME;
    ASSERT_TRUE(SettingsFile::Save(path, SettingsValues{5, 1}));
    // A second hard link holds on to the old file: it shows whether a save rewrote it in place.
    const QString oldLink = path + QStringLiteral(".old");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldLink).constData()), 0);

    {
        // Let the system refuse every byte past the tenth, as a full disk would in mid-write.
        struct rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = SettingsFile::Save(path, SettingsValues{3, 2});
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);
    }
    SettingsValues loaded{0, 0};
    ASSERT_TRUE(SettingsFile::Load(path, loaded));
    EXPECT_EQ(loaded.ComPort, 5);
    EXPECT_EQ(loaded.WindowSize, 1);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    // A save that succeeds replaces the file instead of rewriting it in place.
    ASSERT_TRUE(SettingsFile::Save(path, SettingsValues{3, 2}));
    QFile old(oldLink);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("COMPORT=5\r\nWINDOWSIZE=1\r\nLANGUAGE=0\r\n"));
    ASSERT_TRUE(SettingsFile::Load(path, loaded));
    EXPECT_EQ(loaded.ComPort, 3);
    EXPECT_EQ(loaded.WindowSize, 2);
}

TEST(MainClass, WorkFolderBecomesTheWorkingDirectory) {
    TempHome home;
    const QString before = QDir::currentPath();
    {
        MainClass main;
        EXPECT_EQ(main.WorkFolder(), home.workFolder());
        EXPECT_EQ(QDir::currentPath(), home.workFolder());
        EXPECT_EQ(MainClass::Instance(), &main);
    }
    {
        const QString chosen = home.path() + QStringLiteral("/chosen");
        MainClass::Options options;
        options.WorkDir = chosen;
        MainClass main(options);
        EXPECT_EQ(main.WorkFolder(), chosen);
        EXPECT_EQ(QDir::currentPath(), chosen);
    }
    EXPECT_EQ(MainClass::Instance(), nullptr);
    QDir::setCurrent(before);
}
