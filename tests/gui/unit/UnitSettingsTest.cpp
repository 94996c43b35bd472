/*
 * Tests of the unit window's settings view, run through the UnitWindowTest fixture against demo
 * unit 0. Each test works the editors as a user would, then checks the widgets, what the simulated
 * site received (writes and group reads) and, where useful, the log. The tests cover opening a
 * unit and building its menus, rows and editors, and how Send New Settings gathers only the
 * changed editors into one write. They also cover refusing an out-of-range value, updating rows in
 * place on a reprint, the inputs overview and detail, and copying a value into an editor.
 * MenuCaptions and EntryValue turn the menu list and a received write into values that assertions
 * can compare.
 */
#include "UnitWindowFixture.h"
#include "core/unit/KeyIds.h"
#include "gui/unit/KeyEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// Item texts are collected in list order, so comparing them with a QStringList checks both the
// menu names and their order.
QStringList MenuCaptions(QListWidget& menus) {
    QStringList captions;
    for (int i = 0; i < menus.count(); ++i)
        captions.append(menus.item(i)->text());
    return captions;
}

// Returns the "<missing>" marker when FindEntry finds no entry for the id, so an absent key fails
// the comparison with a readable difference instead of dereferencing null.
QByteArray EntryValue(const QList<ReplyEntry>& entries, quint16 id) {
    const ReplyEntry* entry = FindEntry(entries, id);
    return entry != nullptr ? entry->Value : QByteArray("<missing>");
}

TEST_F(UnitWindowTest, OpeningAProductOneUnitShowsItsMenusAndTheIpMenuWithEditors) {
    LogCapture log;
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->ProductCode, UnitInfoClass::PRODUCT_RDM22SMS);
    EXPECT_EQ(MenuCaptions(Window->MenuListView()),
              (QStringList{"IP", "GPRS", "Alarm Server", "System", "Inputs", "SMS", "Logs", "Custom"}));
    EXPECT_TRUE(Window->MenuListView().isVisibleTo(Window.get()));
    EXPECT_EQ(Window->SettingsCaption(), QStringLiteral("IP Settings for: ") + unit->Mac);
    // At this point exactly one group read, 0xF000, has reached unit 0; the log check below
    // expects the same group.
    EXPECT_EQ(GroupReadsReceived(0), QList<quint16>{0xF000});

    SettingsTreeWidget& list = Window->SettingsListView();
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("Key"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Value"));
    EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("New Value"));
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Settings"));
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("Status"));

    // Every key of the menu has its row with the value text, in the right group.
    const QStringList settings = {"IP Address", "Subnet Mask", "Gateway",    "Use DHCP", "Use IP",
                                  "NTP Server", "Timezone",    "DNS Server", "DNS Type"};
    for (const QString& caption : settings) {
        // ASSERT ends the test before parent() is called on a null row, and the streamed caption
        // names the missing row.
        ASSERT_NE(Row(caption), nullptr) << caption.toStdString();
        EXPECT_EQ(Row(caption)->parent()->text(0), QStringLiteral("Settings")) << caption.toStdString();
    }
    for (const QString& caption : {QStringLiteral("MAC Address"), QStringLiteral("Current Time")}) {
        ASSERT_NE(Row(caption), nullptr) << caption.toStdString();
        EXPECT_EQ(Row(caption)->parent()->text(0), QStringLiteral("Status"));
        // Status keys show no editor.
        EXPECT_EQ(list.RowEditor(Row(caption)), nullptr) << caption.toStdString();
    }
    EXPECT_EQ(Row("IP Address")->text(1), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(Row("Timezone")->text(1), QStringLiteral("+1"));
    EXPECT_EQ(Row("MAC Address")->text(1), unit->Mac);
    EXPECT_EQ(Row("DNS Type")->text(1), QStringLiteral("UDP"));

    // Editors by kind, all empty: the column holds only what the user enters.
    auto* ip = EditorOf<QLineEdit>("IP Address");
    ASSERT_NE(ip, nullptr);
    // An untouched IPv4 editor displays IPV4_EMPTY_TEXT rather than an empty string, and later
    // tests compare against it to recognise an emptied editor.
    EXPECT_EQ(ip->displayText(), QLatin1String(KeyEditors::IPV4_EMPTY_TEXT));
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    ASSERT_NE(dhcp, nullptr);
    EXPECT_FALSE(dhcp->isEditable());
    // Index 1 is "No" and index 2 is "Yes", and a currentIndex of -1 means nothing is chosen yet.
    EXPECT_EQ(dhcp->count(), 3);
    EXPECT_EQ(dhcp->itemText(2), QStringLiteral("Yes"));
    EXPECT_EQ(dhcp->currentIndex(), -1);
    auto* zone = EditorOf<QComboBox>("Timezone");
    ASSERT_NE(zone, nullptr);
    // There is a blank at index 0, then -12 through +12, so index i (for i of 1 or more) shows
    // i-13. For example, index 15 shows +2.
    EXPECT_EQ(zone->count(), 26);
    EXPECT_EQ(zone->itemText(0), QStringLiteral(" "));
    EXPECT_EQ(zone->itemText(1), QStringLiteral("-12"));
    EXPECT_EQ(zone->itemText(25), QStringLiteral("+12"));
    EXPECT_TRUE(ip->isVisibleTo(Window.get()));

    for (const QString& line :
         {QStringLiteral("RequestKeyGroup(): 0xF000"),
          QStringLiteral("Building Menu: PRODUCT_RDM22SMS. ProductName: ") + unit->FindKey(105)->DataText(),
          QStringLiteral("Print All Keys. Menu (0): IP"),
          QStringLiteral("Building SettingsListView: MENU_IP"), QStringLiteral("Keys printed")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    // The anchored pattern must match exactly one log line, so an IP Address editor created twice
    // fails here.
    EXPECT_EQ(log.lines()
                  .filter(QRegularExpression(QStringLiteral("^Component Created: IP Address. Type: 3. "
                                                            "ComponentPointer: [0-9]+$")))
                  .size(),
              1);
}

TEST_F(UnitWindowTest, SendNewSettingsWritesExactlyTheChangedEditorsAndResetsThem) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    auto* useIp = EditorOf<QComboBox>("Use IP");
    auto* zone = EditorOf<QComboBox>("Timezone");
    auto* ntp = EditorOf<QLineEdit>("NTP Server");
    auto* gateway = EditorOf<QLineEdit>("Gateway");
    // All five editors are checked before any is touched, because each is dereferenced below.
    ASSERT_TRUE(dhcp && useIp && zone && ntp && gateway);
    dhcp->setCurrentIndex(2);  // "Yes"
    useIp->setCurrentIndex(0); // the blank item: no change
    zone->setCurrentIndex(15); // "+2", option 14
    ntp->setFocus();
    ntp->setCursorPosition(0);
    QTest::keyClicks(ntp, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(gateway->displayText(), QLatin1String(KeyEditors::IPV4_EMPTY_TEXT));

    // A duration on another menu: editors keep their text while the user moves between menus.
    ChooseMenu(QStringLiteral("Alarm Server"), QStringLiteral("Timeout (IP)"));
    auto* timeout = EditorOf<QLineEdit>("Timeout (IP)");
    ASSERT_NE(timeout, nullptr);
    timeout->setCursorPosition(0);
    QTest::keyClicks(timeout, QStringLiteral("013005"));
    // Six digits fill the hh:mm:ss field in order.
    EXPECT_EQ(timeout->displayText(), QStringLiteral("01:30:05"));

    // The button counts what it is about to send.
    ASSERT_NE(Window->FindButton(QStringLiteral("Send New Settings (4)")), nullptr);
    // The count of 4 covers Use DHCP, NTP Server, Timezone and Timeout (IP). Use IP on its blank
    // item and the untouched Gateway are not counted.
    Window->FindButton(QStringLiteral("Send New Settings (4)"))->click();
    // The wait ends once the site records a write, and the ASSERT keeps first() off an empty list.
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    const QList<ReplyEntry> write = WritesReceived(0).first();
    // In the unit's key order: Use DHCP, NTP Server, Timezone, then Timeout (IP).
    EXPECT_EQ(EntryIds(write), (QList<quint16>{4, 7, 8, 44}));
    EXPECT_EQ(EntryValue(write, 4), QByteArray::fromHex("01"));
    EXPECT_EQ(EntryValue(write, 7), QByteArray::fromHex("0A000001"));
    // Timezone index 15 leaves out the blank item and sends option 14, 0x0E.
    EXPECT_EQ(EntryValue(write, 8), QByteArray::fromHex("0E"));
    // 01:30:05 is 3600 + 1800 + 5 = 5405 seconds, which is 0x151D as two bytes, high byte first.
    EXPECT_EQ(EntryValue(write, 44), QByteArray::fromHex("151D"));
    // No dialog was shown, so no value was refused.
    EXPECT_TRUE(Dialogs.Messages.isEmpty());

    // Sent editors are empty again; the window re-read the menu shown, which now shows the change.
    EXPECT_EQ(dhcp->currentIndex(), -1);
    EXPECT_EQ(zone->currentIndex(), -1);
    EXPECT_EQ(ntp->displayText(), QLatin1String(KeyEditors::IPV4_EMPTY_TEXT));
    EXPECT_EQ(timeout->displayText(), QLatin1String(KeyEditors::DURATION_EMPTY_TEXT));
    EXPECT_TRUE(WaitUntil([&] { return Row("Timeout (IP)")->text(1) == QStringLiteral("01:30:05"); }));
    // Group 0xF002 was read twice, once when Alarm Server was chosen and once by the re-read after
    // sending.
    EXPECT_EQ(GroupReadsReceived(0).count(0xF002), 2);

    // A second send without new entries writes nothing but the (here empty) password.
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return WritesReceived(0).size() == 2; }));
    // A write still goes out, but it carries no key entries.
    EXPECT_TRUE(WritesReceived(0).at(1).isEmpty());
}

TEST_F(UnitWindowTest, ARefusedValueSendsNothingNamesKeyAndValueAndKeepsEveryEditor) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    ASSERT_NE(dhcp, nullptr);
    dhcp->setCurrentIndex(1); // "No"
    ChooseMenu(QStringLiteral("Alarm Server"), QStringLiteral("Timeout (IP)"));
    auto* timeout = EditorOf<QLineEdit>("Timeout (IP)");
    ASSERT_NE(timeout, nullptr);
    timeout->setCursorPosition(0);
    // Nineteen hours do not fit the unit's 16 bits of seconds.
    QTest::keyClicks(timeout, QStringLiteral("19"));
    const QString halfTime = timeout->displayText();
    EXPECT_EQ(halfTime, QStringLiteral("19"));

    Window->OnSendNewSettingsClick();
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    const QString message = Dialogs.Messages.first();
    EXPECT_TRUE(message.contains(QStringLiteral("\"Timeout (IP)\" (key 44)"))) << message.toStdString();
    // The half-typed "19" is reported as completed to 19:00:00, which is 68400 s. The limit
    // 18:12:15 is 65535 s, the largest 16-bit value.
    EXPECT_TRUE(message.contains(QStringLiteral("\"19:00:00\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("is longer than 18:12:15"))) << message.toStdString();

    // Every editor is as the user left it, and it stays so across a refresh.
    EXPECT_EQ(dhcp->currentIndex(), 1);
    EXPECT_EQ(timeout->displayText(), halfTime);
    // Reads are counted first, so the wait below waits for exactly the one read the refresh sends.
    const int readsBefore = GroupReadsReceived(0).size();
    Window->OnRefreshClick();
    ASSERT_TRUE(WaitUntil([&] { return GroupReadsReceived(0).size() == readsBefore + 1; }));
    // The refresh went out after the refused send, so a write would have arrived before it.
    EXPECT_TRUE(WritesReceived(0).isEmpty());
    // The refresh kept the same editor object rather than building a new one.
    EXPECT_EQ(EditorOf<QLineEdit>("Timeout (IP)"), timeout);
    EXPECT_EQ(timeout->displayText(), halfTime);
    EXPECT_EQ(dhcp->currentIndex(), 1);

    // Corrected, the same editors go out together.
    timeout->clear();
    timeout->setCursorPosition(0);
    QTest::keyClicks(timeout, QStringLiteral("000100"));
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    const QList<ReplyEntry> write = WritesReceived(0).first();
    EXPECT_EQ(EntryIds(write), (QList<quint16>{4, 44}));
    EXPECT_EQ(EntryValue(write, 4), QByteArray::fromHex("00"));
    // DHCP index 1 ("No") sends 00, and 00:01:00 is 60 s, which is 0x003C.
    EXPECT_EQ(EntryValue(write, 44), QByteArray::fromHex("003C"));
}

TEST_F(UnitWindowTest, AReprintUpdatesValuesInPlaceAndKeepsRowsAndEditors) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    QTreeWidgetItem* row = Row("Use DHCP");
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    ASSERT_NE(dhcp, nullptr);
    dhcp->setCurrentIndex(2);
    const int rows = Window->SettingsListView().RowCount();

    // The unit's value changes behind the tool's back; the next answer reprints the menu.
    Site.Unit(0).SetKey(4, QByteArray(1, '\1'));
    const int readsBefore = GroupReadsReceived(0).size();
    // Asking for the group directly makes the reply reprint the IP menu while the user's choice is
    // still pending.
    Handler().RequestKeyGroup(KeyIds::GROUP_IP);
    ASSERT_TRUE(WaitUntil([&] { return Row("Use DHCP")->text(1) == QStringLiteral("Yes"); }));
    EXPECT_EQ(GroupReadsReceived(0).size(), readsBefore + 1);
    // The same row pointer and an unchanged RowCount show that the reprint updated text rather
    // than rebuilding the tree.
    EXPECT_EQ(Row("Use DHCP"), row);
    EXPECT_EQ(EditorOf<QComboBox>("Use DHCP"), dhcp);
    EXPECT_EQ(dhcp->currentIndex(), 2);
    EXPECT_EQ(Window->SettingsListView().RowCount(), rows);

    // Another menu and back: new rows, the same editor with the user's choice.
    ChooseMenu(QStringLiteral("GPRS"), QStringLiteral("APN"));
    // The IP rows are gone on another menu, yet on return EditorOf finds the same combo box still
    // at index 2, so an editor outlives its row.
    EXPECT_EQ(Row("Use DHCP"), nullptr);
    ChooseMenu(QStringLiteral("IP"), QStringLiteral("Use DHCP"));
    EXPECT_EQ(EditorOf<QComboBox>("Use DHCP"), dhcp);
    EXPECT_EQ(dhcp->currentIndex(), 2);
}

TEST_F(UnitWindowTest, InputsOverviewAndDetailShowTheInputsAndSendUnderTheirSelector) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    ChooseMenu(QStringLiteral("Inputs"), QStringLiteral("8"));
    SettingsTreeWidget& list = Window->SettingsListView();
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("Inputs"));
    EXPECT_EQ(list.RowCount(), 8);
    EXPECT_EQ(Row("1")->parent()->text(0), QStringLiteral("Status"));
    EXPECT_EQ(Row("1")->text(1), QStringLiteral("Normal"));
    EXPECT_EQ(Row("3")->text(1), QStringLiteral("Alarm"));
    EXPECT_EQ(Row("6")->text(1), QStringLiteral("Fault"));
    // In the overview each input row's editor is an Edit button, which opens that input's detail.
    auto* edit = EditorOf<QPushButton>("2");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit"));

    edit->click();
    EXPECT_TRUE(Window->Visuals().InputDetail);
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("Key"));
    EXPECT_EQ(Window->SettingsCaption(),
              QStringLiteral("Input 2 \u2014 Fire panel fault Settings for: ") + unit->Mac);
    // The detail rows arrive with a later answer, so the test waits for them before reading any.
    ASSERT_TRUE(WaitUntil([&] { return Row("Description") != nullptr; }));
    EXPECT_EQ(Row("Address")->text(1), QStringLiteral("2"));
    EXPECT_EQ(Row("Description")->text(1), QStringLiteral("Fire panel fault"));
    EXPECT_EQ(Row("Input Type")->text(1), QStringLiteral("Operational"));
    EXPECT_EQ(Row("Balanced")->text(1), QStringLiteral("Balanced"));
    EXPECT_EQ(Row("Input Status")->text(1), QStringLiteral("Normal"));
    EXPECT_EQ(Row("Analog Value")->text(1), QStringLiteral("509"));
    EXPECT_EQ(Row("Input Status")->parent()->text(0), QStringLiteral("Status"));
    EXPECT_EQ(list.RowEditor(Row("Address")), nullptr);
    auto* ack = EditorOf<QPushButton>("Acknowledge");
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->text(), QStringLiteral("Send Ack"));

    auto* description = EditorOf<QLineEdit>("Description");
    auto* type = EditorOf<QComboBox>("Input Type");
    ASSERT_TRUE(description && type);
    EXPECT_EQ(type->count(), 19);
    description->setText(QStringLiteral("Door contact"));
    // Index 3 sends 02 because index 0 is the blank item, as with the other choice editors.
    type->setCurrentIndex(3); // "Burglary", option 2
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    const QList<ReplyEntry> write = WritesReceived(0).first();
    // The write opens with key 0x0096, the input selector, followed by the two changed detail
    // keys.
    EXPECT_EQ(EntryIds(write), (QList<quint16>{0x0096, 151, 152}));
    EXPECT_EQ(EntryValue(write, 0x0096), QByteArray::fromHex("000132"));
    EXPECT_EQ(EntryValue(write, 151), QByteArray("Door contact"));
    EXPECT_EQ(EntryValue(write, 152), QByteArray::fromHex("02"));
    // The detail stays open after sending, and shows the result under the input's new name.
    EXPECT_TRUE(Window->Visuals().InputDetail);
    ASSERT_TRUE(WaitUntil([&] { return Row("Description")->text(1) == QStringLiteral("Door contact"); }));
    // Inputs is indexed from zero, so at(1) is input 2.
    EXPECT_EQ(Site.Unit(0).Inputs.at(1).Text, QByteArray("Door contact"));
    EXPECT_EQ(Window->SettingsCaption(),
              QStringLiteral("Input 2 \u2014 Door contact Settings for: ") + unit->Mac);
    EXPECT_EQ(Row("Input Type")->text(1), QStringLiteral("Burglary"));

    // So does "Refresh": it asks for this input again.
    const int writes = WritesReceived(0).size();
    Window->OnRefreshClick();
    EXPECT_TRUE(Window->Visuals().InputDetail);
    // There is no event to wait for here, so a fixed wait lets any stray write arrive before the
    // write count is checked.
    QTest::qWait(100);
    EXPECT_NE(Row("Description"), nullptr);
    EXPECT_EQ(WritesReceived(0).size(), writes);
    // A click on the menu leaves it.
    Window->Visuals().MenuListViewClick();
    EXPECT_FALSE(Window->Visuals().InputDetail);
    EXPECT_TRUE(WaitUntil([&] { return Row("8") != nullptr; }));
}

TEST_F(UnitWindowTest, CopyValuePutsTheCurrentValueIntoATextEditor) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("System Owner"));
    QTreeWidgetItem* owner = Row("System Owner");
    auto* editor = EditorOf<QLineEdit>("System Owner");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->text().isEmpty());
    // The editor is found by the row's caption in column 0, and it receives the current value from
    // column 1.
    Window->Visuals().CopyValueToEditor(owner->text(0), owner->text(1));
    EXPECT_EQ(editor->text(), owner->text(1));
    EXPECT_FALSE(editor->text().isEmpty());

    // Choice keys take no copied text.
    ChooseMenu(QStringLiteral("IP"), QStringLiteral("Timezone"));
    auto* zone = EditorOf<QComboBox>("Timezone");
    // A choice editor ignores copied text, so its index stays at -1.
    Window->Visuals().CopyValueToEditor(QStringLiteral("Timezone"), Row("Timezone")->text(1));
    EXPECT_EQ(zone->currentIndex(), -1);
}

} // namespace
