/*
 * Connects the serial device protocol's signals to the unit window and the radio test. The unit
 * window is the context object of each signal connection, so Qt drops them when it is destroyed. A
 * device identity may open the window, key replies reprint rows and feed the test, a finished read
 * names the unanswered items, and the radio test menu item is switched on.
 */
#include "gui/unit/SerialDeviceWindows.h"

#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/radio/TFormRadioTest.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/VisualsClass.h"

#include <QAction>
#include <QStatusBar>

void ConnectSerialDeviceWindows(MainClass& main, TFormUnitInfo& unitInfo, TFormRadioTest& radioTest) {
    SerialDeviceProtocolClass& serial = SerialDeviceProtocolClass::Of(main.ConfigHandler(), main.Transport());
    TFormUnitInfo* window = &unitInfo;
    TFormRadioTest* test = &radioTest;
    // Every identity reply is honoured: a hidden window, or one showing another unit, is prepared
    // for the device; a window already showing it keeps what the user typed.
    QObject::connect(&serial, &SerialDeviceProtocolClass::deviceOpened, window,
                     [window](UnitInfoClass* unit) {
                         if (unit != nullptr && (!window->isVisible() || window->UnitMac != unit->Mac))
                             window->OpenSerialDevice(unit);
                     });
    QObject::connect(&serial, &SerialDeviceProtocolClass::keyUpdated, window,
                     [window, test](UnitInfoClass* unit, quint16 keyId) {
                         // Replies that arrive while the window is hidden reach neither the
                         // settings list nor the radio test.
                         if (unit == nullptr || !window->isVisible())
                             return;
                         window->Visuals().UpdateSettingsList(keyId);
                         test->KeyArrived(*unit, keyId);
                     });
    QObject::connect(&serial, &SerialDeviceProtocolClass::readFinished, window,
                     [window](UnitInfoClass*, const QStringList& missing) {
                         // An empty list shows nothing; missing {X, Y} shows "The device did not
                         // answer for: X, Y".
                         if (!missing.isEmpty())
                             window->statusBar()->showMessage(
                                 QStringLiteral("The device did not answer for: ") +
                                 missing.join(QStringLiteral(", ")));
                     });
    // Found by its exact caption. TFormUnitInfo::BuildMenus makes this item disabled with a "not
    // available" tip; without a match nothing is enabled or connected.
    if (QAction* menuItem = unitInfo.FindAction(QStringLiteral("Q7 Radiotest"))) {
        menuItem->setEnabled(true);
        menuItem->setToolTip(QString());
        QObject::connect(menuItem, &QAction::triggered, test, &TFormRadioTest::OpenFromMenu);
    }
}
