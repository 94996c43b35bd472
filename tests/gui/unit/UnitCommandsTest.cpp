/*
 * Runs the unit window's commands and special rows against simulated units. It covers the red
 * required-version row, the cloud information button, Contact ID defaults, setting a MAC address,
 * confirmed reboot and reset commands, finding a repeater, automatic refresh, log buttons, serial
 * devices, the saved screen mode, and clearing units. Fixture subclasses change the simulated site
 * through AdjustSite before a unit is opened. Scripted dialog answers are used in order, so each
 * trigger takes the next one. Most tests then wait for, and inspect, the writes or group reads the
 * simulated unit received.
 */
#include "UnitWindowFixture.h"
#include "core/app/SettingsFile.h"
#include "core/unit/KeyIds.h"
#include "gui/unit/MacEntry.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

// Gives "<missing>" for an absent id, so a failed lookup reads as a value mismatch.
QByteArray EntryValue(const QList<ReplyEntry>& entries, quint16 id) {
    const ReplyEntry* entry = FindEntry(entries, id);
    return entry != nullptr ? entry->Value : QByteArray("<missing>");
}

// Checks the colour and also that a foreground was stored on the item, so only an explicitly
// painted row counts as red.
bool IsRed(QTreeWidgetItem* row) {
    return row != nullptr && row->foreground(0).color() == QColor(Qt::red) &&
           row->data(0, Qt::ForegroundRole).isValid();
}

// A unit that wants a newer program than this one.
class NewerVersionTest : public UnitWindowTest {
protected:
    // Stores key 109 on unit 0 before it is opened; the row then shows it as v2.0.17.
    void AdjustSite(SimSite& site) override { site.Unit(0).SetKey(109, QByteArray::fromHex("020011")); }
};

TEST_F(NewerVersionTest, RequiredVersionNewerThanThisProgramPaintsItsRowRed) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("Required version of Unitscope"));
    EXPECT_EQ(Row("Required version of Unitscope")->text(1), QStringLiteral("v2.0.17"));
    EXPECT_TRUE(IsRed(Row("Required version of Unitscope")));
    EXPECT_FALSE(IsRed(Row("Required version of Korvex")));
    EXPECT_FALSE(IsRed(Row("System Owner")));
}

TEST(RequiredVersionTest, OnlyANewerVersionCounts) {
    struct Case {
        const char* Hex;
        bool Newer;
    };
    // Three bytes are taken in order against 02 00 10. Greater is newer; equal or smaller is not;
    // data shorter than three bytes, including none, is never newer. 0200FF counts because its
    // last byte is above 10.
    const Case cases[] = {{"020011", true}, {"020010", false}, {"010963", false}, {"030000", true},
                          {"020100", true}, {"02000F", false}, {"0200", false},   {"", false},
                          {"FF0000", true}, {"0200FF", true}};
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-00-01"));
    for (const Case& c : cases) {
        unit.SetKeyData(109, QByteArray::fromHex(c.Hex));
        // The same record is rewritten for each case, so every check reads only the data just
        // stored.
        EXPECT_EQ(RequiresNewerProgram(*unit.FindKey(109)), c.Newer) << c.Hex;
    }
}

TEST_F(UnitWindowTest, CloudInformationOfOnePaintsItsRowRedAndOffersInfo) {
    // Demo unit 1 (product 3) has new software waiting in the cloud.
    ASSERT_NE(OpenDemoUnit(1), nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("Nebryn Information"));
    EXPECT_TRUE(IsRed(Row("Nebryn Information")));
    auto* button = EditorOf<QPushButton>("Nebryn Information");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Show Info"));
    // The cloud client is not there yet: the button says so instead of doing nothing.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->toolTip().isEmpty());
    ChooseMenu(QStringLiteral("Custom"), QStringLiteral("Q7 Mode"));
    EXPECT_FALSE(IsRed(Row("Q7 Mode"))); // "Protected"
}

TEST_F(UnitWindowTest, SetToDefaultFillsTheContactIdEditorsForTheUserToSend) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("Custom"), QStringLiteral("Contact ID Inhibited Alarm"));
    auto* button = EditorOf<QPushButton>("Contact ID Default Codes");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Set To Default"));
    auto* fire = EditorOf<QLineEdit>("Contact ID Fire Alarm");
    ASSERT_NE(fire, nullptr);
    fire->setText(QStringLiteral("typed before"));
    button->click();
    // Set To Default overwrites text already typed, and alarms without a code get the all-dash
    // form.
    EXPECT_EQ(fire->text(), QStringLiteral("11*,---,---,---,---"));
    EXPECT_EQ(EditorOf<QLineEdit>("Contact ID Water Alarm")->text(), QStringLiteral("---,---,---,---,---"));
    EXPECT_EQ(EditorOf<QLineEdit>("Contact ID Event Offset")->text(), QStringLiteral("8"));
    EXPECT_EQ(EditorOf<QLineEdit>("Contact ID Address Offset")->text(), QStringLiteral("11"));
    // The window says what it did, as many editors as it filled, and that nothing was written yet.
    EXPECT_EQ(
        Window->statusBar()->currentMessage(),
        QStringLiteral("Default codes loaded into %1 editors \u2014 press Send New Settings to write them")
            .arg(Window->Visuals().PendingCount()));
    // The message's count is whatever PendingCount holds, and at least 28 editors must have been
    // filled.
    EXPECT_GE(Window->Visuals().PendingCount(), 28);
    // Only the password goes out now; the codes go with "Send New Settings".
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    // The first write carries no entries, so pressing the button wrote none of the codes.
    EXPECT_TRUE(WritesReceived(0).first().isEmpty());
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return WritesReceived(0).size() == 2; }));
    // The write made by Send New Settings holds 30 entries, and entry 4608 carries the fire alarm
    // text the editor showed.
    EXPECT_EQ(WritesReceived(0).at(1).size(), 28 + 2);
    EXPECT_EQ(EntryValue(WritesReceived(0).at(1), 4608), QByteArray("11*,---,---,---,---"));
}

TEST_F(UnitWindowTest, SetMacKeepsTheFixedPrefixAndExplainsWhatIsNotAnAddress) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    // The unit takes the new address at once; its records keep the one it had.
    const QString mac = Site.Unit(0).MacText();
    QAction* setMac = Window->FindAction(QStringLiteral("Set Mac"));
    ASSERT_NE(setMac, nullptr);
    // Set Mac stays hidden until MAC setting mode is switched on.
    EXPECT_FALSE(setMac->isVisible());
    Window->SetMacSettingMode(true);
    EXPECT_TRUE(setMac->isVisible());

    const struct {
        const char* Typed;
        const char* Sent;    // nullptr: nothing goes out
        const char* Problem; // a part of the message that explains why
    } cases[] = {
        {"02-3C-A7-", nullptr, "after 02-3C-A7- it has 0 of the 6 hexadecimal digits"},
        {"02-3C-A7-01-02-0", nullptr, "it has 5 of the 6"},
        {"02-3C-A7-01-02-033", nullptr, "it has 7 of the 6"},
        {"01-02-0G", nullptr, "it holds \"G\""},
        {"12-34-56-01-02-03", nullptr, "does not start with 02-3C-A7-"},
        {"0102", nullptr, "it has 4 hexadecimal digits"},
        // Only the unit's own three pairs: the prefix is kept. (The unit takes its new address at
        // once, so this is the last case sent to it.)
        {" 0a:0b:0c ", "02-3C-A7-0A-0B-0C", nullptr},
    };
    // Each pass answers the prompt with the typed text and counts the writes first. A refused
    // entry must give exactly one message naming its problem. An accepted one must add exactly one
    // write holding entry 5 with the full address.
    for (const auto& c : cases) {
        Dialogs.Messages.clear();
        Dialogs.TextAnswers = {QString::fromLatin1(c.Typed)};
        const int before = WritesReceivedBy(mac).size();
        setMac->trigger();
        if (c.Sent == nullptr) {
            ASSERT_EQ(Dialogs.Messages.size(), 1) << c.Typed;
            EXPECT_TRUE(Dialogs.Messages.first().startsWith(QStringLiteral("Nothing was sent. \"")))
                << Dialogs.Messages.first().toStdString();
            EXPECT_TRUE(Dialogs.Messages.first().contains(QString::fromLatin1(c.Problem)))
                << Dialogs.Messages.first().toStdString();
            continue;
        }
        EXPECT_TRUE(Dialogs.Messages.isEmpty()) << c.Typed;
        ASSERT_TRUE(WaitUntil([&] { return WritesReceivedBy(mac).size() == before + 1; })) << c.Typed;
        const QList<ReplyEntry> write = WritesReceivedBy(mac).last();
        ASSERT_EQ(write.size(), 1);
        EXPECT_EQ(write.first().Id, 5);
        EXPECT_EQ(write.first().Value, QByteArray(c.Sent));
    }
    // The prompt offers the fixed prefix as its starting text.
    EXPECT_EQ(Dialogs.Prompts.first(), QStringLiteral("New Mac|Enter MAC-address|02-3C-A7-"));
    // A whole address is taken as typed, with any of the usual separators.
    QString problem;
    EXPECT_EQ(MacEntry::Parse(QStringLiteral("02-3C-A7-01-02-03"), problem),
              QStringLiteral("02-3C-A7-01-02-03"));
    EXPECT_EQ(MacEntry::Parse(QStringLiteral("02:3c:a7:01:02:03"), problem),
              QStringLiteral("02-3C-A7-01-02-03"));
    // Six bare hex digits get the prefix added; colons and lower case come back as the dashed
    // upper-case form.
    EXPECT_EQ(MacEntry::Parse(QStringLiteral("010203"), problem), QStringLiteral("02-3C-A7-01-02-03"));
    // Cancel sends nothing and says nothing.
    Dialogs.Messages.clear();
    Dialogs.TextAnswers = {std::nullopt};
    const int before = WritesReceivedBy(mac).size();
    setMac->trigger();
    // The short wait gives a stray write time to arrive, so its absence means something.
    QTest::qWait(50);
    EXPECT_EQ(WritesReceivedBy(mac).size(), before);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(UnitWindowTest, CommandsAskFirstAndSendOnlyOnOk) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Window->FindAction(QStringLiteral("Reboot"))->isVisible());
    EXPECT_TRUE(Window->FindAction(QStringLiteral("Memory Reset (Factory Reset)"))->isVisible());
    EXPECT_FALSE(Window->FindAction(QStringLiteral("Reset Network Connection"))->isVisible());
    EXPECT_FALSE(Window->FindAction(QStringLiteral("Live Debug Window"))->isVisible());
    EXPECT_FALSE(Window->FindAction(QStringLiteral("Send Serial Debugtext"))->isVisible());
    EXPECT_TRUE(Window->FindAction(QStringLiteral("Refresh"))->isVisible());

    // Reboot and Memory Reset are refused and Reset Network Connection is accepted, so exactly one
    // write, entry 0xA007, may reach the unit.
    Dialogs.ConfirmAnswers = {false, false, true};
    Window->FindAction(QStringLiteral("Reboot"))->trigger();
    Window->OnFactoryResetClick();
    Window->OnResetNetworkClick();
    EXPECT_EQ(
        Dialogs.Questions,
        (QStringList{QStringLiteral("Reboot ") + unit->Mac + QStringLiteral(" (Brandvik Properties AB)?"),
                     QStringLiteral("Warning!!!\nDo you want to erase ALL settings of ") + unit->Mac +
                         QStringLiteral(" (Brandvik Properties AB)?"),
                     QStringLiteral("Do you want to erase current network status of ") + unit->Mac +
                         QStringLiteral(" (Brandvik Properties AB)?\nA network join is required "
                                        "after this command.")}));
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    const QList<QList<ReplyEntry>> writes = WritesReceived(0);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(EntryIds(writes.first()), QList<quint16>{0xA007});
}

// A unit that reports the repeater it is attached to.
class RepeaterTest : public UnitWindowTest {
protected:
    void AdjustSite(SimSite& site) override {
        // Sets the parent MAC key on unit 0 before it is opened; the Parent MAC row then carries
        // the Find New Repeater button.
        site.Unit(0).SetKey(KeyIds::KEY_PARENT_MAC, QByteArray::fromHex("0102030405060708"));
    }
};

TEST_F(RepeaterTest, FindNewRepeaterAsksTheNetworkResetQuestionFirst) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    ChooseMenu(QStringLiteral("Custom"), QStringLiteral("Parent MAC"));
    auto* button = EditorOf<QPushButton>("Parent MAC");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Find New Repeater"));
    const QString question =
        QStringLiteral("Do you want to erase current network status of ") + unit->Mac +
        QStringLiteral(" (Brandvik Properties AB)?\nA network join is required after this "
                       "command.");

    // Cancel sends nothing; the next request to go out is the refresh, so a command would be before it.
    Dialogs.ConfirmAnswers = {false};
    button->click();
    EXPECT_EQ(Dialogs.Questions, QStringList{question});
    const int readsBefore = static_cast<int>(GroupReadsReceived(0).size());
    // Once the refresh's group read has arrived, any command sent on Cancel would have arrived
    // before it, so an empty write list proves none was sent.
    Window->OnRefreshClick();
    ASSERT_TRUE(WaitUntil([&] { return GroupReadsReceived(0).size() > readsBefore; }));
    EXPECT_TRUE(WritesReceived(0).isEmpty());

    // OK: the network reset, then the search.
    Dialogs.ConfirmAnswers = {true};
    button->click();
    EXPECT_EQ(Dialogs.Questions, (QStringList{question, question}));
    ASSERT_TRUE(WaitUntil([&] { return WritesReceived(0).size() == 2; }));
    EXPECT_EQ(EntryIds(WritesReceived(0).at(0)), QList<quint16>{KeyIds::COMMAND_NETWORK_RESET});
    // The network reset must arrive first and the repeater search second, each in a write of its
    // own.
    EXPECT_EQ(EntryIds(WritesReceived(0).at(1)), QList<quint16>{KeyIds::COMMAND_FIND_REPEATER});
}

TEST_F(UnitWindowTest, AutomaticRefreshRequestsTheShownMenuEveryTenSecondsUntilClosed) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("Logs"), QStringLiteral("IP Sockets"));
    QAction* automatic = Window->FindAction(QStringLiteral("Auto 10 sec"));
    QAction* manual = Window->FindAction(QStringLiteral("Only Manual"));
    EXPECT_TRUE(manual->isChecked());
    automatic->trigger();
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(manual->isChecked());
    // Only reads of 0xF009 made after this count are caused by the ticks.
    const int before = GroupReadsReceived(0).count(0xF009);
    // Nine ticks then a tenth send one request, and ten more send a second: one read of the shown
    // menu per ten ticks, two in total.
    for (int tick = 0; tick < 9; ++tick)
        Window->RefreshTimerTick();
    Window->RefreshTimerTick();
    for (int tick = 0; tick < 10; ++tick)
        Window->RefreshTimerTick();
    ASSERT_TRUE(WaitUntil([&] { return GroupReadsReceived(0).count(0xF009) == before + 2; }));

    // Closing stops it; the check mark stays.
    Window->close();
    // A countdown of 0 is how the test sees the timer stopped; the handler is also left with no
    // current unit.
    EXPECT_EQ(Window->RefreshCountdown, 0);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(Handler().CurrentUnit(), nullptr);
}

TEST_F(UnitWindowTest, LogButtonsOpenTheirViewsAndAskTheUnit) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    ChooseMenu(QStringLiteral("Logs"), QStringLiteral("ARP Table"));
    // The spy records each statusViewRequested emission, so each click can be matched to its mode
    // number.
    QSignalSpy views(Window.get(), &TFormUnitInfo::statusViewRequested);
    const struct {
        const char* Row;
        const char* Caption;
        int Mode;
    } buttons[] = {{"IP Sockets", "Show Sockets", 2},
                   {"GPRS Sockets", "Show Sockets", 3},
                   {"Event Log", "Download Log", 4},
                   {"ARP Table", "Show ARP Table", 5}};
    for (const auto& b : buttons) {
        auto* button = EditorOf<QPushButton>(QString::fromLatin1(b.Row));
        ASSERT_NE(button, nullptr) << b.Row;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.Caption));
        button->click();
        ASSERT_FALSE(views.isEmpty());
        // takeLast removes the emission, so the next button's check sees only its own.
        EXPECT_EQ(views.takeLast().at(0).toInt(), b.Mode) << b.Row;
    }
    EXPECT_EQ(EditorOf<QPushButton>("Debug Log")->text(), QStringLiteral("Download Debug"));
    // The event log and the ARP table are asked for from their first page.
    auto firstPageAsked = [&](quint16 key) {
        // Parses every packet the unit received. A request counts when it is of type 0x02 and the
        // key's entry holds two zero bytes.
        for (const SimRecord& record : Site.Recorder().received(unit->Mac)) {
            const ParsedReply packet = ParseReply(record.Bytes);
            const ReplyEntry* entry = FindEntry(packet.Entries, key);
            if (packet.Type == 0x02 && entry != nullptr && entry->Value == QByteArray(2, '\0'))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil([&] { return firstPageAsked(0xDD) && firstPageAsked(0xE2); }));
}

TEST_F(UnitWindowTest, ASerialDeviceGetsOnlyTheCustomMenuAndTheWholeWidth) {
    UnitInfoClass* device = Handler().FindOrCreateUnit(QStringLiteral("00 12 4B 00 01 A2 C3 D4"), QString());
    device->SocketType = UnitInfoClass::SOCKET_SERIAL;
    device->SetKeyValue(4355, 5);
    Window->OpenSerialDevice(device);
    // The record is marked serial before it is opened, and OpenSerialDevice sets its product code
    // to the Q7 device.
    EXPECT_EQ(device->ProductCode, UnitInfoClass::PRODUCT_Q7_DEVICE);
    ASSERT_EQ(Window->MenuListView().count(), 1);
    EXPECT_EQ(Window->MenuListView().item(0)->text(), QStringLiteral("Custom"));
    // The lone menu list is hidden, so the settings list takes the window's whole width.
    EXPECT_FALSE(Window->MenuListView().isVisibleTo(Window.get()));
    EXPECT_EQ(Window->SettingsCaption(), QStringLiteral("Settings for: 00 12 4B 00 01 A2 C3 D4"));
    EXPECT_NE(Row("Poll time (min)"), nullptr);
    EXPECT_TRUE(Window->FindAction(QStringLiteral("Live Debug Window"))->isVisible());
    EXPECT_TRUE(Window->FindAction(QStringLiteral("Reset Network Connection"))->isVisible());
    EXPECT_FALSE(Window->FindAction(QStringLiteral("Set Mac"))->isVisible());
    // The "Refresh" menu is not offered for a serial device.
    ASSERT_NE(Window->FindAction(QStringLiteral("Refresh")), nullptr);
    // The Refresh action exists, but it is hidden for a serial device.
    EXPECT_FALSE(Window->FindAction(QStringLiteral("Refresh"))->isVisible());
}

TEST_F(UnitWindowTest, FullAndNormalScreenAreSavedInTheSettingsFile) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    // Reads the whole settings file; an unreadable file gives an empty array, which then fails the
    // contains checks.
    auto savedState = [&]() {
        QFile file(Main->SettingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    };
    Window->FindAction(QStringLiteral("Full Screen"))->trigger();
    // Full Screen stores 2 in WindowSize and puts WINDOWSIZE=2 in the file at once; Normal Screen
    // stores 0.
    EXPECT_EQ(Main->WindowSize, 2);
    EXPECT_TRUE(savedState().contains("WINDOWSIZE=2"));
    Window->FindAction(QStringLiteral("Normal Screen"))->trigger();
    EXPECT_EQ(Main->WindowSize, 0);
    EXPECT_TRUE(savedState().contains("WINDOWSIZE=0"));
}

TEST_F(UnitWindowTest, ANewScanLeavesNoRowsOrEditorsOfTheGoneUnit) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    // The guarded pointer turns null when the widget is deleted, which is how the test sees the
    // editor go.
    QPointer<QWidget> editor = Window->SettingsListView().RowEditor(Row("Gateway"));
    ASSERT_FALSE(editor.isNull());
    // Clearing the units, as a new scan does, must empty the rows and the menu list and delete the
    // row editors.
    Handler().ClearUnits();
    EXPECT_EQ(Window->SettingsListView().RowCount(), 0);
    EXPECT_EQ(Window->MenuListView().count(), 0);
    EXPECT_TRUE(editor.isNull());
    // Buttons of the window do nothing harmful without a unit.
    Window->OnRefreshClick();
    Window->OnSendNewSettingsClick();
    // Send without a unit gives exactly one message; Refresh and a timer tick must simply return.
    EXPECT_EQ(Dialogs.Messages.size(), 1);
    Window->RefreshTimerTick();
}

} // namespace
