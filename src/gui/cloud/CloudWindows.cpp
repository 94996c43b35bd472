/*
 * Builds the three cloud windows and wires them between the main window, the unit window's visuals
 * and the cloud interface. Nothing is built when the main class has no cloud interface. Requests
 * run from the main window and the product-information action into the cloud interface. The
 * cloud's replies come back as a file opened with the desktop handler or as information boxes over
 * the main window.
 */
#include "gui/cloud/CloudWindows.h"

#include "core/app/AppVersion.h"
#include "core/app/MainClass.h"
#include "core/cloud/app/CloudInterfaceClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/app/TFormScan.h"
#include "gui/cloud/TFormFilelist.h"
#include "gui/cloud/TFormUnitscopeAbout.h"
#include "gui/cloud/TFormUpdateInfo.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/VisualsClass.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void ConnectCloudWindows(MainClass& main, TFormScan& scan, TFormUnitInfo& unitWindow) {
    CloudInterfaceClass* cloud = main.CloudApp();
    // With no cloud interface, no window is built and no signal is joined, so the main window's
    // cloud items do nothing.
    if (cloud == nullptr)
        return;
    // Parented to the main window: they go with it, yet stay windows of their own.
    auto* update = new TFormUpdateInfo(*cloud, &scan);
    auto* files = new TFormFilelist(*cloud, &scan);
    auto* about = new TFormUnitscopeAbout(*cloud, &scan);
    // Qt::Window makes each child a top-level window even though it has a parent. Each form shows
    // itself later through its own connections to the cloud.
    for (QWidget* window :
         {static_cast<QWidget*>(update), static_cast<QWidget*>(files), static_cast<QWidget*>(about)})
        window->setWindowFlag(Qt::Window);

    // Each box is modeless (open, not exec) and deletes itself on close, so several replies can
    // stack without blocking the signal's sender.
    auto tell = [&scan](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, PROGRAM_NAME, text, QMessageBox::Ok, &scan);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // The lambda's context is the about window, so the connection ends with it. raise brings an
    // already open window to the front.
    QObject::connect(&scan, &TFormScan::aboutRequested, about, [about] {
        about->show();
        about->raise();
    });
    QObject::connect(&scan, &TFormScan::manualsRequested, cloud, &CloudInterfaceClass::RequestManuals);
    // The name argument is not used, and a null unit is dropped.
    QObject::connect(&scan, &TFormScan::openUnitRequested, cloud,
                     [cloud](UnitInfoClass* unit, const QString&) {
                         if (unit != nullptr)
                             cloud->UnitOpened(*unit);
                     });
    // "Update Firmware" beside the product information asks the cloud for the unit's software too.
    UnitConfigHandlerClass* handler = &main.ConfigHandler();
    // The handler pointer is captured raw, so the config handler must live as long as the unit
    // window's visuals.
    QObject::connect(&unitWindow.Visuals(), &VisualsClass::actionRequested, cloud,
                     [cloud, handler](int keyId) {
                         // Every other key id is ignored by this connection.
                         if (keyId != KeyIds::KEY_PRODUCT_INFO)
                             return;
                         if (const UnitInfoClass* unit = handler->CurrentUnit())
                             cloud->UnitOpened(*unit);
                     });
    QObject::connect(cloud, &CloudInterfaceClass::openFileRequested, &scan,
                     [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    QObject::connect(cloud, &CloudInterfaceClass::fileNameRefused, &scan, tell);
    // The success flag is discarded: the text is shown with the same prefix either way.
    QObject::connect(
        cloud, &CloudInterfaceClass::unitFirmwareHandedOver, &scan,
        [tell](bool, const QString& text) { tell(QStringLiteral("Firmware from the cloud: ") + text); });
}
