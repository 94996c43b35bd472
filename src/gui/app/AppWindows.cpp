#include "gui/app/AppWindows.h"

#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/cloud/CloudWindows.h"
#include "gui/radio/TFormRadioTest.h"
#include "gui/status/TFormInfoList.h"
#include "gui/status/TFormLiveDebug.h"
#include "gui/unit/SerialDeviceWindows.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/VisualsClass.h"

#include <QLineEdit>

AppWindows::AppWindows(const TFormScan::Options& options) {
    Services = std::make_unique<MainClass>(TFormScan::ServiceOptions(options));
    MainClass& main = *Services;
    FormScan = std::make_unique<TFormScan>(main, options);
    FormUnitInfo = std::make_unique<TFormUnitInfo>(main);
    FormInfoList = std::make_unique<TFormInfoList>(main);
    FormLiveDebug = std::make_unique<TFormLiveDebug>(main);
    FormRadioTest = std::make_unique<TFormRadioTest>(main.ConfigHandler());

    TFormScan* scan = FormScan.get();
    TFormUnitInfo* unitInfo = FormUnitInfo.get();
    TFormInfoList* infoList = FormInfoList.get();
    TFormLiveDebug* liveDebug = FormLiveDebug.get();

    scan->SetUnitWindow(unitInfo);
    ConnectCloudWindows(main, *scan, *unitInfo);
    // Every request of the unit window carries the password the main window's box holds now.
    unitInfo->SetPasswordBox(scan->findChild<QLineEdit*>(QStringLiteral("PasswordEdit")));
    QObject::connect(scan, &TFormScan::openUnitRequested, unitInfo, &TFormUnitInfo::OpenUnit);
    // The service codes of the main window switch on hidden parts of the unit window.
    QObject::connect(scan, &TFormScan::macModeEnabled, unitInfo,
                     [unitInfo] { unitInfo->SetMacSettingMode(true); });
    QObject::connect(scan, &TFormScan::debugModeEnabled, unitInfo,
                     [unitInfo] { unitInfo->SetDebugTextItemVisible(true); });
    QObject::connect(scan, &TFormScan::speedConfigEnabled, unitInfo,
                     [unitInfo] { unitInfo->SetEpanIdButtonVisible(true); });

    QObject::connect(unitInfo, &TFormUnitInfo::statusViewRequested, infoList, &TFormInfoList::OpenStatusView);
    QObject::connect(unitInfo, &TFormUnitInfo::unitWindowClosed, infoList, &QWidget::close);
    // "Show Units" and "Show Zones" of the settings view open the radio lists.
    VisualsClass& visuals = unitInfo->Visuals();
    visuals.SetActionAvailable(KeyIds::KEY_IEEE_UNITS_TOTAL, true);
    visuals.SetActionAvailable(KeyIds::KEY_ZONE_COUNT, true);
    QObject::connect(&visuals, &VisualsClass::actionRequested, infoList, [infoList](int keyId) {
        if (keyId == KeyIds::KEY_IEEE_UNITS_TOTAL)
            infoList->ShowDevices();
        else if (keyId == KeyIds::KEY_ZONE_COUNT)
            infoList->ShowZones();
    });
    QObject::connect(scan, &TFormScan::debugModeEnabled, infoList,
                     [infoList] { infoList->SetDebugMode(true); });
    ConnectSerialDeviceWindows(main, *unitInfo, *FormRadioTest);
    QObject::connect(unitInfo, &TFormUnitInfo::liveDebugRequested, liveDebug, [liveDebug] {
        liveDebug->show();
        liveDebug->raise();
    });
}

AppWindows::~AppWindows() {
    // The other windows hold the main window's signals, so they go first; the services go last.
    FormRadioTest.reset();
    FormLiveDebug.reset();
    FormInfoList.reset();
    FormUnitInfo.reset();
    FormScan.reset();
    Services.reset();
}
