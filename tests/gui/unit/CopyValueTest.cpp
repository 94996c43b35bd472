#include "UnitWindowFixture.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

// Demo unit 0 with the keys whose rows show something else than the value their editor takes: a
// PAN id shown in hexadecimal (with a zero byte and a byte above 0x7F), a link key shown as "*****",
// a temperature limit shown as a signed byte.
class CopyValueTest : public UnitWindowTest {
protected:
    void AdjustSite(SimSite& site) override {
        SimUnit& unit = site.Unit(0);
        unit.SetKey(KeyIds::KEY_DEVICE_EXTENDED_PAN_ID, QByteArray::fromHex("00124B0001A2C3D4"));
        unit.SetKey(KeyIds::KEY_DEVICE_TC_LINK_KEY, QByteArray("QuibLinkKey2017!"));
        unit.SetKey(KeyIds::KEY_MIN_TEMPERATURE, QByteArray::fromHex("FFF6"));
        unit.SetKey(KeyIds::KEY_POLL_TIME, QByteArray::fromHex("000F"));
    }

    // "Copy Value" of the row's popup menu, as the user picks it.
    void CopyRow(QTreeWidgetItem* row) {
        SettingsTreeWidget& list = Window->SettingsListView();
        list.setCurrentItem(row);
        for (QAction* action : list.actions())
            if (action->text() == QStringLiteral("Copy Value"))
                action->trigger();
    }

    QList<ReplyEntry> EntriesWrittenSince(int writesBefore) {
        QList<ReplyEntry> entries;
        const QList<QList<ReplyEntry>> writes = WritesReceived(0);
        for (qsizetype i = writesBefore; i < writes.size(); ++i)
            entries += writes.at(i);
        return entries;
    }
};

// Keys a copy fills: text, number and text lines, except the link key nobody may see; a key the unit
// holds empty leaves its editor empty, and an empty editor sends nothing.
bool CopyFills(const SimUnit& unit, int keyId) {
    const uint16_t slot = FindKeyIndex(keyId);
    if (slot == KEY_NOT_FOUND || keyId == KeyIds::KEY_DEVICE_TC_LINK_KEY)
        return false;
    const int type = KeyDefinitionAt(slot).Type;
    if (type != KEY_KIND_TEXT && type != KEY_KIND_NUMBER && type != KEY_KIND_TEXTLINES)
        return false;
    return !unit.KeyValue(static_cast<quint16>(keyId)).value_or(QByteArray()).isEmpty();
}

TEST_F(CopyValueTest, CopyingEveryRowAndSendingWritesBackExactlyWhatTheUnitHolds) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    struct Menu {
        const char* Caption;
        const char* Row;
    };
    // Every kind of key is on one of these menus: IPv4, Yes/No, choice, duration, suggestions, text,
    // text lines, numbers, action buttons and status keys.
    const Menu menus[] = {{"IP", "Gateway"},     {"GPRS", "APN"},          {"Alarm Server", "Timeout (IP)"},
                          {"System", "Card ID"}, {"SMS", "SMS Receivers"}, {"Custom", "Poll time (min)"}};
    QSet<int> written;
    for (const Menu& menu : menus) {
        SCOPED_TRACE(menu.Caption);
        ChooseMenu(QString::fromLatin1(menu.Caption), QString::fromLatin1(menu.Row));
        // The whole menu, not only the keys the discovery brought, before anything is copied.
        const KeyMenuRange& range = KeyMenuRangeOf(KeyMenuByName(QString::fromLatin1(menu.Caption)));
        int keysInMenu = 0;
        for (const SimKey& key : Site.Unit(0).Keys())
            if (key.Id >= range.FirstKey && key.Id <= range.LastKey)
                ++keysInMenu;
        ASSERT_TRUE(WaitUntil([&] { return Window->SettingsListView().RowCount() == keysInMenu; }))
            << Window->SettingsListView().RowCount() << " rows of " << keysInMenu;
        QSet<int> expected;
        for (QTreeWidgetItem* row : Window->SettingsListView().Rows()) {
            CopyRow(row);
            const uint16_t slot = FindKeyIndexByLabel(row->text(SettingsTreeWidget::COLUMN_CAPTION));
            if (slot != KEY_NOT_FOUND && CopyFills(Site.Unit(0), KeyDefinitionAt(slot).Id))
                expected.insert(KeyDefinitionAt(slot).Id);
        }
        // UNITSCOPE_SCREENSHOT_DIR saves each menu with its copied values.
        if (const QString folder = qEnvironmentVariable("UNITSCOPE_SCREENSHOT_DIR"); !folder.isEmpty())
            Window->grab().save(QDir(folder).filePath(QStringLiteral("copy-value-%1.png").arg(menu.Caption)));
        const int writesBefore = static_cast<int>(WritesReceived(0).size());
        const int readsBefore = static_cast<int>(GroupReadsReceived(0).size());
        Window->OnSendNewSettingsClick();
        // The menu is read again once everything went out.
        ASSERT_TRUE(WaitUntil([&] { return GroupReadsReceived(0).size() > readsBefore; }));
        QSet<int> ids;
        for (const ReplyEntry& entry : EntriesWrittenSince(writesBefore)) {
            ids.insert(entry.Id);
            EXPECT_EQ(entry.Value.toHex(' '), Site.Unit(0).KeyValue(entry.Id).value_or("<none>").toHex(' '))
                << "key " << entry.Id;
        }
        EXPECT_EQ(ids, expected);
        EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join('\n').toStdString();
        written += ids;
    }
    // The rows that show another text than their value were among them; the hidden key was not.
    for (const int id :
         {40, 42, 101, 102, int(KeyIds::KEY_SMS_RECEIVERS), int(KeyIds::KEY_DEVICE_EXTENDED_PAN_ID),
          int(KeyIds::KEY_MIN_TEMPERATURE), int(KeyIds::KEY_POLL_TIME)})
        EXPECT_TRUE(written.contains(id)) << "key " << id;
    EXPECT_FALSE(written.contains(KeyIds::KEY_DEVICE_TC_LINK_KEY));
    EXPECT_EQ(Row("Device TC Link Key")->text(1), QStringLiteral("*****"));
}

TEST_F(CopyValueTest, AnInputsCopiedValuesLeaveTheInputAsItWas) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("Inputs"), QStringLiteral("2"));
    EditorOf<QPushButton>("2")->click();
    ASSERT_TRUE(WaitUntil([&] { return Row("Description") != nullptr; }));
    const SimInput before = Site.Unit(0).Inputs.at(1);
    for (const char* caption : {"Description", "Max Temp", "Min Temp", "Delayed (sec)", "Input Type"})
        CopyRow(Row(QString::fromLatin1(caption)));
    EXPECT_EQ(EditorOf<QLineEdit>("Description")->text(), QString::fromLatin1(before.Text));

    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    const QList<ReplyEntry> write = WritesReceived(0).first();
    EXPECT_EQ(EntryIds(write), (QList<quint16>{0x0096, 151, 154, 155, 156}));
    EXPECT_EQ(FindEntry(write, 151)->Value, before.Text);
    const SimInput& after = Site.Unit(0).Inputs.at(1);
    EXPECT_EQ(after.Text, before.Text);
    EXPECT_EQ(after.MaxTemp, before.MaxTemp);
    EXPECT_EQ(after.MinTemp, before.MinTemp);
    EXPECT_EQ(after.Delay, before.Delay);
    EXPECT_EQ(after.Type, before.Type);
}

} // namespace

TEST_F(UnitWindowTest, CtrlCCopiesTheSelectedRowsValueAndCtrlDPutsItIntoTheEditor) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("Contact (Name)"));
    Window->show();
    SettingsTreeWidget& list = Window->SettingsListView();
    list.setFocus();
    list.setCurrentItem(Row(QStringLiteral("Contact (Name)")));
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Eva Lindqvist"));
    auto* editor = EditorOf<QLineEdit>(QStringLiteral("Contact (Name)"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->text().isEmpty()) << "Ctrl+C must not fill the editor";

    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("Eva Lindqvist"));

    // A group row has no value: the clipboard keeps what it had.
    list.setCurrentItem(list.topLevelItem(0));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Eva Lindqvist"));
}
