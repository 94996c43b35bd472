// Changes typed and not sent yet: every one is marked where it was typed, counted per menu and on
// the send button, listed in full before anything goes out, and can be thrown away at once.
#include "gui/unit/PendingChanges.h"

#include "UnitWindowFixture.h"
#include "gui/unit/TFormPendingChanges.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

void SaveShot(QWidget& widget, const char* name) {
    WaitUntil([] { return false; }, 100);
    if (qEnvironmentVariableIsSet("UNITSCOPE_SCREENSHOTS"))
        widget.grab().save(QStringLiteral("/tmp/%1.png").arg(QLatin1String(name)));
}

int MenuCount(QListWidget& menus, const QString& caption) {
    const QList<QListWidgetItem*> items = menus.findItems(caption, Qt::MatchExactly);
    return items.size() == 1 ? items.first()->data(PendingChanges::COUNT_ROLE).toInt() : -1;
}

bool Bold(QTreeWidgetItem* row) {
    return row->font(SettingsTreeWidget::COLUMN_CAPTION).bold();
}

} // namespace

class PendingChangesTest : public UnitWindowTest {
protected:
    // A choice in the IP menu and a text in the System menu, left typed in.
    void EditInTwoMenus() {
        Window->show();
        auto* dhcp = EditorOf<QComboBox>(QStringLiteral("Use DHCP"));
        ASSERT_NE(dhcp, nullptr);
        dhcp->setCurrentIndex(2); // "Yes"
        ChooseMenu(QStringLiteral("System"), QStringLiteral("Contact (Name)"));
        auto* owner = EditorOf<QLineEdit>(QStringLiteral("System Owner"));
        ASSERT_NE(owner, nullptr);
        owner->setText(QStringLiteral("Harbour Office"));
    }
};

TEST_F(PendingChangesTest, EditsInTwoMenusAreMarkedCountedAndListedBeforeAnythingIsSent) {
    UnitInfoClass* unit = OpenDemoUnit(0);
    ASSERT_NE(unit, nullptr);
    const QString dhcpBefore = Row(QStringLiteral("Use DHCP"))->text(SettingsTreeWidget::COLUMN_VALUE);
    EditInTwoMenus();
    QListWidget& menus = Window->MenuListView();

    // Marked where typed: the mark and a bold caption, nothing on the untouched row next to it.
    QTreeWidgetItem* owner = Row(QStringLiteral("System Owner"));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(SettingsTreeWidget::RowPending(owner));
    EXPECT_TRUE(Bold(owner));
    QTreeWidgetItem* contact = Row(QStringLiteral("Contact (Name)"));
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(SettingsTreeWidget::RowPending(contact));
    EXPECT_FALSE(Bold(contact));
    EXPECT_EQ(MenuCount(menus, QStringLiteral("IP")), 1);
    EXPECT_EQ(MenuCount(menus, QStringLiteral("System")), 1);
    EXPECT_EQ(MenuCount(menus, QStringLiteral("GPRS")), 0);
    ASSERT_NE(Window->FindButton(QStringLiteral("Send New Settings (2)")), nullptr);
    SaveShot(*Window, "unit-window-pending-marks");

    // Going back to the IP menu shows its change still marked.
    ChooseMenu(QStringLiteral("IP"), QStringLiteral("Use DHCP"));
    EXPECT_TRUE(SettingsTreeWidget::RowPending(Row(QStringLiteral("Use DHCP"))));
    EXPECT_FALSE(SettingsTreeWidget::RowPending(Row(QStringLiteral("Gateway"))));

    // "Cancel": both changes were listed, with where they are and both values; nothing went out.
    Dialogs.ChangeAnswers = {false};
    Window->FindButton(QStringLiteral("Send New Settings (2)"))->click();
    ASSERT_EQ(Dialogs.ChangeLists.size(), 1);
    const QString title = unit->Mac + QStringLiteral(" (Brandvik Properties AB)");
    EXPECT_EQ(Dialogs.ChangeTitles, QStringList{title});
    const QList<PendingChange>& listed = Dialogs.ChangeLists.first();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).Menu, QStringLiteral("IP"));
    EXPECT_EQ(listed.at(0).Label, QStringLiteral("Use DHCP"));
    EXPECT_EQ(listed.at(0).Current, dhcpBefore);
    EXPECT_EQ(listed.at(0).New, QStringLiteral("Yes"));
    EXPECT_EQ(listed.at(1).Menu, QStringLiteral("System"));
    EXPECT_EQ(listed.at(1).Label, QStringLiteral("System Owner"));
    EXPECT_EQ(listed.at(1).Current, QStringLiteral("Brandvik Properties AB"));
    EXPECT_EQ(listed.at(1).New, QStringLiteral("Harbour Office"));
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(WritesReceived(0).isEmpty());
    EXPECT_EQ(Window->Visuals().PendingCount(), 2);

    // The question as the user sees it.
    TFormPendingChanges question(title, listed, Window.get());
    EXPECT_EQ(question.Question(), QStringLiteral("Send 2 changes to ") + title + QLatin1Char('?'));
    ASSERT_EQ(question.ChangeList().topLevelItemCount(), 2);
    EXPECT_EQ(question.ChangeList().topLevelItem(1)->text(TFormPendingChanges::COLUMN_NEW),
              QStringLiteral("\u2192 Harbour Office"));
    EXPECT_EQ(question.SendButton().text(), QStringLiteral("Send"));
    question.show();
    SaveShot(question, "unit-window-pending-confirmation");

    // "Send": both go out in one write and the marks, counts and total go with them.
    Window->OnSendNewSettingsClick();
    ASSERT_TRUE(WaitUntil([&] { return WritesReceived(0).size() == 1; }));
    const QList<ReplyEntry> written = WritesReceived(0).first();
    ASSERT_NE(FindEntry(written, 101), nullptr);
    EXPECT_EQ(FindEntry(written, 101)->Value, QByteArray("Harbour Office"));
    EXPECT_EQ(Window->Visuals().PendingCount(), 0);
    EXPECT_NE(Window->FindButton(QStringLiteral("Send New Settings")), nullptr);
    EXPECT_EQ(MenuCount(menus, QStringLiteral("IP")), 0);
    EXPECT_FALSE(SettingsTreeWidget::RowPending(Row(QStringLiteral("Use DHCP"))));
}

TEST_F(PendingChangesTest, DiscardEmptiesEveryEditorOfTheUnitByMenuOrByEscapeTwice) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    EditInTwoMenus();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    auto* owner = EditorOf<QLineEdit>(QStringLiteral("System Owner"));
    owner->setFocus();

    // One Escape only says what a second one does.
    QTest::keyClick(owner, Qt::Key_Escape);
    EXPECT_EQ(Window->statusBar()->currentMessage(),
              QStringLiteral("Press Escape again to discard 2 changes not sent"));
    EXPECT_EQ(owner->text(), QStringLiteral("Harbour Office"));
    QTest::keyClick(owner, Qt::Key_Escape);
    EXPECT_TRUE(owner->text().isEmpty());
    EXPECT_EQ(Window->Visuals().PendingCount(), 0);
    EXPECT_FALSE(SettingsTreeWidget::RowPending(Row(QStringLiteral("System Owner"))));
    EXPECT_EQ(MenuCount(Window->MenuListView(), QStringLiteral("IP")), 0);
    ChooseMenu(QStringLiteral("IP"), QStringLiteral("Use DHCP"));
    EXPECT_LT(EditorOf<QComboBox>(QStringLiteral("Use DHCP"))->currentIndex(), 1);

    // The menu item asks first; "Cancel" keeps what was typed, OK empties it.
    QAction* discard = Window->FindAction(QStringLiteral("Discard changes"));
    ASSERT_NE(discard, nullptr);
    EXPECT_FALSE(discard->isEnabled());
    EditInTwoMenus();
    EXPECT_TRUE(discard->isEnabled());
    Dialogs.ConfirmAnswers = {false, true};
    discard->trigger();
    EXPECT_EQ(Window->Visuals().PendingCount(), 2);
    discard->trigger();
    EXPECT_EQ(Window->Visuals().PendingCount(), 0);
    EXPECT_TRUE(EditorOf<QLineEdit>(QStringLiteral("System Owner"))->text().isEmpty());
    ASSERT_EQ(Dialogs.Questions.size(), 2);
    EXPECT_TRUE(Dialogs.Questions.at(0).startsWith(QStringLiteral("Discard 2 changes not sent to ")));
    // Nothing was ever written.
    EXPECT_TRUE(WritesReceived(0).isEmpty());
}
