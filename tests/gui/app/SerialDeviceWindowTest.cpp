// A device on the serial cable through the windows, as the program joins them: "Serial connect"
// opens its settings, "Send New Settings" writes a value, the radio tester opens its test view.
#include "app/DemoMode.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/AppWindows.h"
#include "gui/app/UnitListModel.h"
#include "gui/radio/TFormRadioTest.h"
#include "gui/status/TFormLiveDebug.h"
#include "gui/unit/KeyEditors.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/VisualsClass.h"
#include "sim/SimSerialDevice.h"
#include "sim/SimSite.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// Saves what the window looks like for a person to check.
void Shot(QWidget& window, const QString& name) {
    QDir().mkpath(QStringLiteral("/tmp/shots/serial"));
    window.grab().save(QStringLiteral("/tmp/shots/serial/") + name + QStringLiteral(".png"));
}

// Walks every item of the tree depth-first, nested rows included, and returns the first whose
// column-0 text equals the label, or nullptr; tests use the result as a flag inside WaitUntil and
// dereference it only once it is found.
QTreeWidgetItem* RowOf(SettingsTreeWidget& list, const QString& label) {
    for (QTreeWidgetItemIterator it(&list); *it; ++it)
        if ((*it)->text(0) == label)
            return *it;
    return nullptr;
}

// Each test gets a started demo site, that site's first serial device and the program's windows
// built from the demo tool options, with the scan window already shown.
class SerialDeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Site.LoadDemo();
        QString error;
        ASSERT_TRUE(DemoMode::StartSite(Site, &error)) << error.toStdString();
        Device = Site.SerialDevice(0);
        // Tests that need polling raise this later, as the radio tester test does with 300.
        Device->SetPollInterval(0);
        Windows = std::make_unique<AppWindows>(DemoMode::ToolOptions(Site));
        Windows->Scan().show();
    }

    // Chooses the first serial device's entry in the port box and calls the scan window's
    // SerialConnect directly instead of clicking the button.
    void SerialConnect() {
        auto* box = Windows->Scan().findChild<QComboBox*>(QStringLiteral("ComPortBox"));
        box->setCurrentIndex(box->findData(Site.SerialDevicePaths().value(0)));
        Windows->Scan().SerialConnect();
    }

    TempHome Home;
    SimSite Site;
    SimSerialDevice* Device = nullptr;
    // Members are destroyed in reverse order, so the windows go before the site they talk to;
    // Device is only borrowed from Site.
    std::unique_ptr<AppWindows> Windows;
};

} // namespace

TEST_F(SerialDeviceWindowTest, SerialConnectShowsTheDevicesSettingsAndSendsAChange) {
    SerialConnect();
    TFormUnitInfo& window = Windows->UnitInfo();
    // The window opens on the device's identity reply, which may take up to 3000 ms.
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }, 3000)) << "opened on the identity reply";
    EXPECT_EQ(window.SettingsCaption(), QStringLiteral("Settings for: ") + Device->MacText());
    EXPECT_FALSE(window.MenuListView().isVisible()) << "a serial device has the Custom menu only";
    EXPECT_TRUE(window.FindAction(QStringLiteral("Live Debug Window"))->isVisible());
    EXPECT_FALSE(window.FindAction(QStringLiteral("Set Mac"))->isVisible());
    // The test waits for this row before it reads any value, because it marks the settings list as
    // filled.
    ASSERT_TRUE(
        WaitUntil([&] { return RowOf(window.SettingsListView(), QStringLiteral("Analog Value Input 2")); }));
    EXPECT_EQ(RowOf(window.SettingsListView(), QStringLiteral("Poll time (min)"))->text(1),
              QStringLiteral("60"));
    // Zero shows that the identity ended the detection before the countdown ran out.
    EXPECT_EQ(Windows->Scan().SerialDetectionCountdown(), 0);

    // A value typed into its editor goes out with "Send New Settings" and is read back.
    QTest::qWait(100); // the editors are placed shortly after the print
    UnitInfoClass* unit = Windows->Main().ConfigHandler().CurrentUnit();
    ASSERT_NE(unit, nullptr);
    // qobject_cast yields nullptr if key 4355's editor is not a line edit, and the assertion below
    // catches that.
    auto* editor = qobject_cast<QLineEdit*>(unit->FindKey(4355)->Editor.data());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("25"));
    Windows->Main().ConfigHandler().SendKeyChanges(unit->Mac, QString(),
                                                   {{4355, QStringLiteral("25"), 8, QString()}});
    // The value 25 is 0x19, so item 2 holding the bytes 19 00 is 25 as a little-endian 16-bit
    // value.
    ASSERT_TRUE(WaitUntil([&] { return Device->ItemValue(2) == QByteArray::fromHex("1900"); }));
    // Refresh reads the settings back, so the row changes only once the device itself reports 25.
    window.OnRefreshClick();
    ASSERT_TRUE(WaitUntil([&] {
        return RowOf(window.SettingsListView(), QStringLiteral("Poll time (min)"))->text(1) ==
               QLatin1String("25");
    }));
    Shot(window, QStringLiteral("serial-unit-window"));

    // The device's text lines in the live debug window.
    Windows->LiveDebug().show();
    Device->SetTextInterval(100);
    // With text lines every 100 ms, 600 ms lets several lines reach the window before the
    // screenshot.
    QTest::qWait(600);
    Shot(Windows->LiveDebug(), QStringLiteral("live-debug-window"));
}

// A network unit is shown first, so the serial identity has to switch the open settings window
// over to the serial device.
TEST_F(SerialDeviceWindowTest, AnIdentityWhileAnotherUnitIsShownPreparesTheWindowForTheDevice) {
    // A network unit is open.
    Windows->Scan().ScanForUnits();
    ASSERT_TRUE(WaitUntil([&] { return Windows->Scan().UnitList().rowCount() == Site.UnitCount(); }));
    UnitInfoClass* network = Windows->Main().ConfigHandler().FindUnit(Site.Unit(0).MacText());
    ASSERT_NE(network, nullptr);
    Windows->UnitInfo().OpenUnit(network, QString());
    ASSERT_TRUE(Windows->UnitInfo().isVisible());

    SerialConnect();
    // UnitMac changing to the serial device's MAC shows the window was switched over; 3000 ms
    // leaves time for the identity reply.
    ASSERT_TRUE(WaitUntil([&] { return Windows->UnitInfo().UnitMac == Device->MacText(); }, 3000));
    EXPECT_EQ(Windows->UnitInfo().SettingsCaption(), QStringLiteral("Settings for: ") + Device->MacText());
    EXPECT_EQ(Windows->Scan().SerialDetectionCountdown(), 0);
}

TEST_F(SerialDeviceWindowTest, TheRadioTesterOpensItsTestViewThatFollowsIt) {
    // With hardware type 3 the test expects the radio test window to open by itself; text lines
    // are turned off.
    Device->SetHardwareType(3);
    Device->SetTextInterval(0);
    SerialConnect();
    TFormRadioTest& test = Windows->RadioTest();
    ASSERT_TRUE(WaitUntil([&] { return test.isVisible(); }, 4000)) << "a tester's signal opens the test";
    ASSERT_TRUE(WaitUntil([&] { return test.ParentMacText() != QString(); }));
    // Each poll of the device is answered with a read of its signal: the chart follows it.
    const QList<RadioTestRules::Sample> before = test.Samples();
    Device->SetPollInterval(300);
    ASSERT_TRUE(WaitUntil([&] { return test.Samples().size() >= before.size() + 3; }));
    EXPECT_TRUE(test.SignalText().endsWith(QStringLiteral(" %")));
    test.resize(1280, 800);
    QTest::qWait(200);
    Shot(test, QStringLiteral("radio-test"));

    // Closed by the user: it stays closed until "Q7 Radiotest".
    test.close();
    EXPECT_TRUE(test.ClosedByUser());
    Windows->UnitInfo().OnRefreshClick();
    // The refresh and the 1.5 s wait give the tester's signal a chance to reopen the window, which
    // a user's close must prevent.
    QTest::qWait(1500);
    EXPECT_FALSE(test.isVisible());
    QAction* menuItem = Windows->UnitInfo().FindAction(QStringLiteral("Q7 Radiotest"));
    ASSERT_TRUE(menuItem->isEnabled());
    // Triggering the menu item reopens the window and clears the closed-by-user flag.
    menuItem->trigger();
    EXPECT_TRUE(test.isVisible());
    EXPECT_FALSE(test.ClosedByUser());
    test.close();
}
