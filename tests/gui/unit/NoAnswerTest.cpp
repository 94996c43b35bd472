// A unit that does not answer the unit window is said so in plain words, and the password the
// window asks with is the one the main window holds at the time.
#include "UnitWindowFixture.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QLineEdit>

namespace {

void SaveShot(QWidget& widget, const char* name) {
    WaitUntil([] { return false; }, 100);
    if (qEnvironmentVariableIsSet("UNITSCOPE_SCREENSHOTS"))
        widget.grab().save(QStringLiteral("/tmp/%1.png").arg(QLatin1String(name)));
}

} // namespace

class NoAnswerTest : public UnitWindowTest {
protected:
    // The demo unit that wants a password, opened without one: it answers nothing but discovery.
    UnitInfoClass* OpenPasswordUnitWithoutPassword() {
        Window->SetPasswordBox(&PasswordBox);
        UnitInfoClass* unit = Discover(2);
        if (unit != nullptr) {
            Window->OpenUnit(unit, PasswordBox.text());
            Window->show();
        }
        return unit;
    }

    QLineEdit PasswordBox; // stands for the main window's box
};

TEST_F(NoAnswerTest, ASilentUnitIsReportedAndARefreshWithTheMainWindowsPasswordClearsIt) {
    UnitInfoClass* unit = OpenPasswordUnitWithoutPassword();
    ASSERT_NE(unit, nullptr);
    const QString mac = unit->Mac;
    WaitUntil([] { return false; }, 1000);
    EXPECT_TRUE(Window->NoAnswerText().isEmpty()) << "reported before the unit had its time";
    ASSERT_TRUE(WaitUntil([&] { return !Window->NoAnswerText().isEmpty(); }, 5000));
    EXPECT_EQ(Window->NoAnswerText(),
              QStringLiteral("No answer from ") + mac +
                  QStringLiteral(" \u2014 check the unit password or the connection"));
    EXPECT_EQ(Row(QStringLiteral("Gateway")), nullptr);
    SaveShot(*Window, "unit-window-no-answer");

    // The password typed in the main window afterwards goes with the next "Refresh".
    PasswordBox.setText(QLatin1String(SimSite::DEMO_PASSWORD));
    Window->OnRefreshClick();
    ASSERT_TRUE(WaitUntil([&] { return Row(QStringLiteral("Gateway")) != nullptr; }));
    EXPECT_TRUE(Window->NoAnswerText().isEmpty());
    EXPECT_EQ(Handler().UnitPassword(), QLatin1String(SimSite::DEMO_PASSWORD));
}

TEST_F(NoAnswerTest, ChangePasswordAsksNamingTheUnitAndUpdatesTheMainWindowsBox) {
    UnitInfoClass* unit = OpenPasswordUnitWithoutPassword();
    ASSERT_NE(unit, nullptr);
    QAction* change = Window->FindAction(QStringLiteral("Change password\u2026"));
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isVisible());

    // Cancel changes nothing.
    change->trigger();
    EXPECT_TRUE(PasswordBox.text().isEmpty());
    Dialogs.TextAnswers = {QString::fromLatin1(SimSite::DEMO_PASSWORD)};
    change->trigger();
    ASSERT_EQ(Dialogs.Prompts.size(), 2);
    EXPECT_EQ(Dialogs.Prompts.at(1), QStringLiteral("Unit password|Password for ") + unit->Mac +
                                         QStringLiteral(" (Lindgatan 14 Housing Coop)|"));
    EXPECT_EQ(PasswordBox.text(), QLatin1String(SimSite::DEMO_PASSWORD));
    ASSERT_TRUE(WaitUntil([&] { return Row(QStringLiteral("Gateway")) != nullptr; }));
    EXPECT_TRUE(Window->NoAnswerText().isEmpty());
}
