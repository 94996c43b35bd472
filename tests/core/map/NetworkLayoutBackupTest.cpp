/*
 * Checks that a unit's network layout file travels in the settings backup and is written back on
 * restore. A layout file is placed in a temporary work folder, then a settings document is built,
 * printed, parsed, turned into a restore plan and applied to another unit, and the rewritten file
 * is compared. A unit without a layout must add no section to the backup and leave no file after
 * restore.
 */
#include "core/backup/RestorePlanClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

namespace {

const QString MAC = QStringLiteral("02-3C-A7-00-03-02");
const QString OTHER_MAC = QStringLiteral("02-3C-A7-00-07-07");

// The work folder is the current folder while no program services run.
struct InFolder {
    QTemporaryDir Dir;
    // Members initialise in order, so Saved holds the caller's folder before the constructor body
    // switches to Dir.
    QString Saved = QDir::currentPath();
    InFolder() { QDir::setCurrent(Dir.path()); }
    // The destructor body runs before Dir is destroyed, so the temporary folder is left before it
    // is removed.
    ~InFolder() { QDir::setCurrent(Saved); }
    QByteArray Read(const QString& mac) const {
        // Reads the layout file that the code under test would use for mac, or returns empty bytes
        // if there is none.
        QFile file(Dir.filePath(NwkFileClass::DefaultFileName(mac)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST(NetworkLayoutBackupTest, TheLayoutTravelsWithTheBackupAndComesBackOnRestore) {
    InFolder folder;
    // Four complete lines followed by an unterminated one; the background path contains UTF-8
    // bytes.
    const QByteArray layout =
        "Background;/home/tech/Plan K\xC3\xB6k.png;\r\nFontSize;10;\r\n0000;500;5;50;0;\r\n"
        "00124B0000000001;120;60;12;8;\r\nhalf written;";
    QString reason;
    ASSERT_TRUE(
        NwkFileClass::WriteFile(folder.Dir.filePath(NwkFileClass::DefaultFileName(MAC)), layout, reason));
    UnitInfoClass unit(MAC);
    const SettingsFileClass::Document document = SettingsFileClass::Build(unit, QDateTime::currentDateTime());
    const QByteArray printed = SettingsFileClass::Print(document.get());
    ASSERT_TRUE(printed.contains("\"NetworkLayout\""));
    // Read back from the printed file, restored into another unit with its devices.
    const SettingsFileClass::Document parsed = SettingsFileClass::Parse(printed, reason);
    ASSERT_TRUE(parsed);
    // ALL_SECTIONS brings the layout into the plan, while KEYS alone leaves it out.
    const RestorePlanClass plan =
        RestorePlanClass::FromDocument(parsed.get(), RestorePlanClass::ALL_SECTIONS, 0);
    EXPECT_EQ(plan.NetworkLayout.size(), 4); // the half-written last line is not carried
    EXPECT_TRUE(
        RestorePlanClass::FromDocument(parsed.get(), RestorePlanClass::KEYS, 0).NetworkLayout.isEmpty());

    UnitConfigHandlerClass handler;
    // The restore target is a different unit, so the layout must be written under OTHER_MAC's file
    // name.
    handler.SetCurrentUnit(handler.FindOrCreateUnit(OTHER_MAC, QStringLiteral("127.0.0.1")), QString());
    UnitRestoreClass restore(handler);
    ASSERT_TRUE(restore.StartRestore(plan));
    // The restored file equals the original cut just after its last line end.
    EXPECT_EQ(folder.Read(OTHER_MAC), layout.left(layout.lastIndexOf('\n') + 1));
}

TEST(NetworkLayoutBackupTest, SettingsFilesWithoutALayoutRestoreAsBefore) {
    InFolder folder;
    UnitInfoClass unit(MAC);
    const SettingsFileClass::Document document = SettingsFileClass::Build(unit, QDateTime::currentDateTime());
    EXPECT_FALSE(SettingsFileClass::Print(document.get()).contains("NetworkLayout"));
    const RestorePlanClass plan =
        RestorePlanClass::FromDocument(document.get(), RestorePlanClass::ALL_SECTIONS, 0);
    EXPECT_TRUE(plan.NetworkLayout.isEmpty());
    UnitConfigHandlerClass handler;
    handler.SetCurrentUnit(handler.FindOrCreateUnit(MAC, QStringLiteral("127.0.0.1")), QString());
    UnitRestoreClass restore(handler);
    ASSERT_TRUE(restore.StartRestore(plan));
    // No layout file is created for a unit whose backup had none.
    EXPECT_FALSE(QFile::exists(folder.Dir.filePath(NwkFileClass::DefaultFileName(MAC))));
}

} // namespace
