// "Serial connect" ends its detection the moment the device on the port identifies itself.
#include "app/DemoMode.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/TFormScan.h"
#include "gui/app/UnitListModel.h"
#include "sim/SimSite.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

TEST(SerialDetection, TheDeviceAnswersAndTheMainWindowListsItWithoutNoDeviceDetected) {
    TempHome home;
    LogCapture log;
    SimSite site;
    site.LoadDemo();
    QString error;
    ASSERT_TRUE(DemoMode::StartSite(site, &error)) << error.toStdString();
    const TFormScan::Options options = DemoMode::ToolOptions(site, {});
    MainClass services(TFormScan::ServiceOptions(options));
    TFormScan form(services, options);
    form.show();

    auto* box = form.findChild<QComboBox*>(QStringLiteral("ComPortBox"));
    ASSERT_NE(box, nullptr);
    // findData returns -1 when the demo's first serial device path is not offered in the port box,
    // so the assertion below stops the test before a click with no port chosen.
    const int entry = box->findData(site.SerialDevicePaths().value(0));
    ASSERT_GE(entry, 0);
    box->setCurrentIndex(entry);
    QSignalSpy messages(&form, &TFormScan::messageShown);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("SerialConnectButton")), Qt::LeftButton);
    // The click starts a ten-second detection, counted here in whole ticks.
    EXPECT_EQ(form.SerialDetectionCountdown(), 10);

    // The demo device answers the first identity request: detection is over well before 10 s.
    ASSERT_TRUE(WaitUntil([&] { return form.SerialDetectionCountdown() == 0; }));
    // Twelve manual ticks run past the ten-second limit, so a detection still running would have
    // reached zero and shown "No device detected"; no message proves it ended at the identity
    // reply.
    for (int tick = 0; tick < 12; ++tick)
        form.TimerTick();
    EXPECT_EQ(messages.count(), 0);

    UnitConfigHandlerClass& handler = services.ConfigHandler();
    UnitInfoClass* device = handler.CurrentUnit();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SocketType, UnitInfoClass::SOCKET_SERIAL);
    ASSERT_EQ(form.UnitList().rowCount(), 1);
    EXPECT_EQ(form.UnitList().Text(0, UnitListModel::COLUMN_MAC), device->Mac);
    // The log ties the listed MAC to the one parsed from the device's reply rather than to a value
    // taken from somewhere else.
    EXPECT_TRUE(log.contains(QStringLiteral("Mac parsed: ") + device->Mac));
}
