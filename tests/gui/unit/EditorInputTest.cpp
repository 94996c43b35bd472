/*
 * Drives the unit window against a demo unit to check how settings editors take input. A wheel
 * turned over an unfocused editor scrolls the settings list and leaves the editor empty. Durations
 * typed in short forms are encoded as they read, and reopening a unit drops edits not yet sent.
 * Each test presses send and inspects the first write the simulated unit received, so an empty
 * entry list proves no stray change went out.
 */
#include "UnitWindowFixture.h"
#include "gui/unit/KeyEditors.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Gives the literal "<missing>" for an absent id, so a failed lookup shows up as a readable
// mismatch in the expectation instead of a null dereference.
QByteArray EntryValue(const QList<ReplyEntry>& entries, quint16 id) {
    const ReplyEntry* entry = FindEntry(entries, id);
    return entry != nullptr ? entry->Value : QByteArray("<missing>");
}

// One notch of the wheel, turned towards the user, over the middle of the widget.
void TurnWheel(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    // An angle delta of -120 on the y axis is one standard notch scrolling down; the global
    // position is mapped from the widget so the event looks as if the pointer really is over it.
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

TEST_F(UnitWindowTest, TheWheelScrollsTheListAndStepsAnEditorOnlyWhileItHasTheFocus) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    Window->resize(900, 420);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // The Custom menu is longer than the list, so the list has somewhere to scroll.
    ChooseMenu(QStringLiteral("Custom"), QStringLiteral("Contact ID Inhibited Alarm"));
    SettingsTreeWidget& list = Window->SettingsListView();
    list.scrollToTop();
    list.setFocus();
    // A positive maximum proves the list can scroll at all; without it the scroll checks below
    // would pass or fail for the wrong reason.
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0);

    // Every kind of editor that a wheel could step: a drop-down, an editable one, a masked one.
    auto* choice = EditorOf<QComboBox>("PSTN Protocol");
    auto* suggest = EditorOf<QComboBox>("Serial Baudrate");
    ASSERT_TRUE(choice && suggest);
    ASSERT_TRUE(suggest->isEditable());
    // Each pass records the scroll position before its notch, so both editors must push the list
    // further. Both editors are checked on every pass to show neither was stepped.
    for (QWidget* editor : {static_cast<QWidget*>(choice), static_cast<QWidget*>(suggest)}) {
        const int scrolled = list.verticalScrollBar()->value();
        TurnWheel(editor);
        EXPECT_EQ(choice->currentIndex(), -1);
        EXPECT_TRUE(suggest->currentText().isEmpty());
        EXPECT_GT(list.verticalScrollBar()->value(), scrolled) << "the list did not scroll";
    }

    ChooseMenu(QStringLiteral("IP"), QStringLiteral("Gateway"));
    list.setFocus();
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    auto* gateway = EditorOf<QLineEdit>("Gateway");
    ASSERT_TRUE(dhcp && gateway);
    TurnWheel(dhcp);
    TurnWheel(gateway);
    EXPECT_EQ(dhcp->currentIndex(), -1);
    EXPECT_EQ(gateway->displayText(), QLatin1String(KeyEditors::IPV4_EMPTY_TEXT));
    EXPECT_FALSE(dhcp->hasFocus());

    // Nothing turned by the wheel goes out.
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    EXPECT_TRUE(WritesReceived(0).first().isEmpty());

    // Once the user has put the focus in the list, the wheel steps it as usual.
    dhcp->setFocus();
    ASSERT_TRUE(dhcp->hasFocus());
    TurnWheel(dhcp);
    // With the focus, one notch moves the choice from the blank -1 to the first item.
    EXPECT_EQ(dhcp->currentIndex(), 0);
}

TEST_F(UnitWindowTest, ADurationTypedWithShortHoursOrWithoutSecondsIsSentAsItReads) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("Alarm Server"), QStringLiteral("Timeout (IP)"));
    struct Typed {
        const char* Row;
        const char* Keys;
        const char* Shown;
        quint16 Id;
        const char* Hex;
    };
    // Worked values: 1:30:00 is 5400 s, 0x1518. "0:05" is read as hours and minutes, 300 s,
    // 0x012C. 013005 gets its colons inserted and is 5405 s, 0x151D. 18:12:15 is 65535 s, 0xFFFF,
    // the most two bytes hold.
    const Typed typed[] = {
        {"Timeout (IP)", "1:30:00", "1:30:00", 44, "1518"},            // 5400 s
        {"Poll Frequency (IP)", "0:05", "0:05", 45, "012C"},           // 300 s
        {"Timeout (GPRS)", "013005", "01:30:05", 46, "151D"},          // six digits as before
        {"Poll Frequency (GPRS)", "18:12:15", "18:12:15", 47, "FFFF"}, // the longest time
    };
    for (const Typed& t : typed) {
        auto* editor = EditorOf<QLineEdit>(QString::fromLatin1(t.Row));
        ASSERT_NE(editor, nullptr) << t.Row;
        editor->setFocus();
        // Typing starts at the front of each editor so the keys do not land after whatever the
        // editor already showed.
        editor->setCursorPosition(0);
        QTest::keyClicks(editor, QString::fromLatin1(t.Keys));
        EXPECT_EQ(editor->displayText(), QString::fromLatin1(t.Shown)) << t.Row;
    }
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join('\n').toStdString();
    const QList<ReplyEntry> write = WritesReceived(0).first();
    EXPECT_EQ(EntryIds(write), (QList<quint16>{44, 45, 46, 47}));
    for (const Typed& t : typed)
        EXPECT_EQ(EntryValue(write, t.Id).toHex().toUpper(), QByteArray(t.Hex)) << t.Row;
    // After the write the rows show the unit's values in full two-digit form, so the short input
    // comes back normalised.
    ASSERT_TRUE(WaitUntil([&] { return Row("Timeout (IP)")->text(1) == QStringLiteral("01:30:00"); }));
    EXPECT_TRUE(WaitUntil([&] { return Row("Poll Frequency (IP)")->text(1) == QStringLiteral("00:05:00"); }));
}

TEST_F(UnitWindowTest, OpeningTheUnitAgainDiscardsValuesTypedButNotSent) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    Window->show();
    auto* dhcp = EditorOf<QComboBox>("Use DHCP");
    auto* ntp = EditorOf<QLineEdit>("NTP Server");
    ASSERT_TRUE(dhcp && ntp);
    dhcp->setCurrentIndex(2);
    ntp->setText(QStringLiteral("10.0.0.1"));

    // The main window opens the same unit again (double-click or "Open Unit").
    Window->OpenUnit(unit, QString());
    // Reopening rebuilds the editors, so the test looks them up again by row instead of using dhcp
    // and ntp.
    ASSERT_TRUE(WaitUntil([&] { return EditorOf<QComboBox>("Use DHCP") != nullptr; }));
    EXPECT_EQ(EditorOf<QComboBox>("Use DHCP")->currentIndex(), -1);
    EXPECT_EQ(EditorOf<QLineEdit>("NTP Server")->displayText(), QLatin1String(KeyEditors::IPV4_EMPTY_TEXT));

    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return !WritesReceived(0).isEmpty(); }));
    EXPECT_TRUE(WritesReceived(0).first().isEmpty()) << "an old edit went out";
}

} // namespace
