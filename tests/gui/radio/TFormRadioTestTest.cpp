/*
 * Tests the radio test view against a unit created in the config handler, feeding it key values
 * one at a time. It reads back the view's texts, chart series, bar and bubble colours, and saved
 * files. The fixture moves the view's clock itself: each signal report advances it four seconds
 * before the signal-strength key is set and announced, while other keys arrive without moving
 * time. Tests cover when the view opens, how many chart points it keeps for its width, the colour
 * thresholds, the contact bubbles, the retransmission and parent fields, and the CSV and PNG
 * exports.
 */
#include "gui/radio/TFormRadioTest.h"

#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/ByteLiterals.h"
#include "support/TempHome.h"

#include <QFile>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A radio tester on the serial line, open in the handler; the test view with a clock the test moves.
class RadioTestView : public ::testing::Test {
protected:
    // The unit is made current and given a firmware key before any signal arrives; the first test
    // changes that key to see which firmware opens the view.
    void SetUp() override {
        Unit = Handler.FindOrCreateSerialUnit(QStringLiteral("08 07 06 05 04 03 02 01"));
        Handler.SetCurrentUnit(Unit, QString());
        Unit->SetKeyData(KeyIds::KEY_DEVICE_FIRMWARE, Bytes({1, 3, 0, 1}));
        // The view reads the fixture's Clock through this lambda, so timestamps depend only on the
        // test.
        View.SetClock([this] { return Clock; });
        View.resize(1024, 700);
    }

    // Advances the clock first, so the first report of a test is stamped 14:00:04, as the CSV
    // check expects.
    void Signal(int byte) {
        Clock = Clock.addSecs(4);
        Unit->SetKeyValue(KeyIds::KEY_RADIO_SIGNAL_STRENGTH, byte);
        View.KeyArrived(*Unit, KeyIds::KEY_RADIO_SIGNAL_STRENGTH);
    }
    // Sets and announces a key without moving the clock.
    void Key(int id, int value) {
        Unit->SetKeyValue(id, value);
        View.KeyArrived(*Unit, id);
    }

    TempHome Home;
    UnitConfigHandlerClass Handler;
    UnitInfoClass* Unit = nullptr;
    QDateTime Clock{QDate(2026, 12, 12), QTime(14, 0, 0)};
    // Declared after Handler, so it is built with a handler that already exists and destroyed
    // before it.
    TFormRadioTest View{Handler};
};

} // namespace

TEST_F(RadioTestView, OpensOnATestersSignalButNeverOn128OrAfterTheUserClosedIt) {
    // A signal of 128 leaves the view closed even though the unit's firmware has been set.
    Signal(128);
    EXPECT_FALSE(View.isVisible());
    Unit->SetKeyData(KeyIds::KEY_DEVICE_FIRMWARE, Bytes({1, 1, 0, 1}));
    Signal(0xD8);
    EXPECT_FALSE(View.isVisible()) << "a detector is no radio tester";
    Unit->SetKeyData(KeyIds::KEY_DEVICE_FIRMWARE, Bytes({1, 4, 0, 1}));
    Signal(0xD8); // -40 dBm
    ASSERT_TRUE(View.isVisible());
    EXPECT_EQ(View.SignalText(), QStringLiteral("85 %"));

    // Once closed by the user, the view is not reopened by further signals and not updated by
    // other keys until OpenFromMenu.
    View.close();
    Signal(0xC0);
    EXPECT_FALSE(View.isVisible());
    Key(4363, 9);
    EXPECT_EQ(View.RetransmissionText(), QString()) << "closed: other keys leave it alone";
    View.OpenFromMenu();
    EXPECT_TRUE(View.isVisible());
}

TEST_F(RadioTestView, StartPointsPointLimitsAndMidnight) {
    // Two minutes of baseline: 25 points 5 s apart, the lines at 35 and 20.
    ASSERT_EQ(View.SignalLine().count(), 25);
    EXPECT_EQ(View.YellowLine().at(0).y(), 35);
    EXPECT_EQ(View.RedLine().at(0).y(), 20);
    EXPECT_EQ(View.SignalLine().at(1).x() - View.SignalLine().at(0).x(), 5000);

    View.show();
    for (int i = 0; i < 30; ++i)
        Signal(0xC5);
    EXPECT_EQ(View.SignalLine().count(), 40) << "1024 pixels wide keeps 40 points";
    EXPECT_EQ(View.YellowLine().count(), 40);
    View.resize(700, 600);
    Signal(0xC5);
    EXPECT_EQ(View.SignalLine().count(), 25) << "narrowed to 700 pixels it drops to 25";
    EXPECT_EQ(View.RedLine().count(), 25);

    // A walk past midnight keeps its points in order.
    Clock = QDateTime(QDate(2026, 12, 12), QTime(23, 59, 58));
    Signal(0xC5);
    Signal(0xC5);
    const int last = View.SignalLine().count() - 1;
    EXPECT_EQ(View.SignalLine().at(last).x() - View.SignalLine().at(last - 1).x(), 4000);
}

TEST_F(RadioTestView, ColoursOfTheBarAndTheContactBubbles) {
    View.show();
    // The rows bracket the colour thresholds: B5 and B4 sit on either side of the yellow change,
    // and AA and A9 on either side of the red.
    const struct {
        int Byte;
        int Percent;
        QColor Bar;
        QColor Bubble;
    } cases[] = {
        {0xD8, 85, QColor(111, 221, 0), QColor(128, 255, 0)},  // -40 dBm
        {0x9C, 0, QColor(255, 0, 0), QColor(255, 0, 0)},       // -100 dBm
        {0x14, 100, QColor(111, 221, 0), QColor(128, 255, 0)}, // +20
        {0xB5, 35, QColor(111, 221, 0), QColor(128, 255, 0)},  // -75 dBm
        {0xB4, 34, QColor(255, 217, 0), QColor(255, 255, 0)},  // -76 dBm
        {0xAA, 20, QColor(255, 217, 0), QColor(255, 255, 0)},  // -86 dBm
        {0xA9, 18, QColor(255, 0, 0), QColor(255, 0, 0)},      // -87 dBm
    };
    // A large last-contact value comes first, so the smaller value inside the loop reads as a new
    // contact.
    Key(KeyIds::KEY_LAST_RADIO_CONTACT, 60000);
    for (const auto& c : cases) {
        Signal(c.Byte);
        EXPECT_EQ(View.BarPosition(), c.Percent) << c.Byte;
        EXPECT_EQ(View.BarColour(), c.Bar) << c.Byte;
        // A smaller last-contact value is a new contact: one bubble at the last point.
        const int bubbles = View.Bubbles().count();
        Key(KeyIds::KEY_LAST_RADIO_CONTACT, 1000);
        ASSERT_EQ(View.Bubbles().count(), bubbles + 1) << c.Byte;
        EXPECT_EQ(View.Bubbles().at(bubbles).y(), c.Percent);
        EXPECT_EQ(View.BubbleColours().at(bubbles), c.Bubble) << c.Byte;
        Key(KeyIds::KEY_LAST_RADIO_CONTACT, 60000); // grows: no bubble
        EXPECT_EQ(View.Bubbles().count(), bubbles + 1);
    }
    // Seventy seconds without contact turn the bar grey.
    Key(KeyIds::KEY_LAST_RADIO_CONTACT, 69000);
    EXPECT_NE(View.BarColour(), QColor(128, 128, 128));
    for (int i = 0; i < 2; ++i)
        View.TimerTick();
    EXPECT_TRUE(View.ContactText().startsWith(QStringLiteral("1 mins and 1")))
        << View.ContactText().toStdString();
    EXPECT_EQ(View.BarColour(), QColor(128, 128, 128));
}

TEST_F(RadioTestView, RetransmissionsParentAndTheSiteReport) {
    View.show();
    // Key 4363 feeds the retransmission field: it is highlighted when 3 follows 0, but not when
    // the same 3 arrives again.
    Key(4363, 0);
    EXPECT_FALSE(View.RetransmissionHighlighted());
    Key(4363, 3);
    EXPECT_TRUE(View.RetransmissionHighlighted());
    EXPECT_EQ(View.RetransmissionText(), QStringLiteral("3"));
    Key(4363, 3);
    EXPECT_FALSE(View.RetransmissionHighlighted());

    // The parent MAC is shown with its bytes reversed. All zeros show the gateway text, and a
    // short key shows only the bytes it holds.
    Unit->SetKeyData(KeyIds::KEY_PARENT_MAC, Hex("01 02 03 04 05 06 07 08"));
    View.KeyArrived(*Unit, KeyIds::KEY_PARENT_MAC);
    EXPECT_EQ(View.ParentMacText(), QStringLiteral("08 07 06 05 04 03 02 01"));
    Unit->SetKeyData(KeyIds::KEY_PARENT_MAC, QByteArray(8, '\0'));
    View.KeyArrived(*Unit, KeyIds::KEY_PARENT_MAC);
    EXPECT_EQ(View.ParentMacText(), QStringLiteral("Q7 Gateway"));
    Unit->SetKeyData(KeyIds::KEY_PARENT_MAC, Hex("01 02 03"));
    View.KeyArrived(*Unit, KeyIds::KEY_PARENT_MAC);
    EXPECT_EQ(View.ParentMacText(), QStringLiteral("03 02 01")) << "only the bytes present";
    // Key 4374 shows the parent NWK in hex after a slash, and 0 hides it.
    Key(4374, 0x4C21);
    EXPECT_TRUE(View.ParentNwkShown());
    EXPECT_EQ(View.ParentNwkText(), QStringLiteral("/ 4C21"));
    Key(4374, 0);
    EXPECT_FALSE(View.ParentNwkShown());

    Signal(0xC5);
    const QString csv = Home.path() + QStringLiteral("/walk.csv");
    ASSERT_TRUE(View.SaveSamplesCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.at(0), QByteArray("Time;Signal %;Retransmissions;Last contact (s)"));
    // One report at 14:00:04 with byte C5 gives 58 %, the retransmission column holds the last
    // value 3, and the contact column is empty because this test never set it.
    EXPECT_EQ(lines.at(1), QByteArray("2026-12-12 14:00:04;58;3;"));
    EXPECT_TRUE(View.SaveChartPng(Home.path() + QStringLiteral("/walk.png")));
    // Only checks that a PNG of some size was written.
    EXPECT_GT(QFile(Home.path() + QStringLiteral("/walk.png")).size(), 1000);
}
