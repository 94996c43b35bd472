// The list window's radio modes: the device list (mode 0) and the zone list (mode 1), with their
// menus and the dialogs and views they open.
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/radio/RadioListMenus.h"
#include "gui/radio/RadioListModel.h"
#include "gui/radio/SignalBarDelegate.h"
#include "gui/radio/TFormIEEE.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/radio/TFormZigbeeTree.h"
#include "gui/radio/TFormZone.h"
#include "gui/status/TFormInfoList.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <exception>

// The destructor body runs before QObject deletes the remaining children, so the radio view and
// its model are cut off from this window here, while its members still exist.
TFormInfoList::~TFormInfoList() {
    // The radio view outlives this class's part of the object (QObject deletes children later) and
    // may still ask its model for rows while it goes; the model must not call back into a window
    // that is already half destroyed.
    if (RadioModel != nullptr)
        RadioModel->ListUnit = nullptr;
    // Deleting the view now takes it out of the children list, so QObject does not delete it again
    // later; the cleared pointer keeps the rest of the teardown away from the freed view.
    delete RadioView;
    RadioView = nullptr;
}

// Without a config handler nothing is created and RadioMenus stays null, which makes ShowDevices,
// ShowZones and SetDebugMode return early.
void TFormInfoList::CreateRadioParts() {
    UnitConfigHandlerClass* handler = Handler();
    if (handler == nullptr)
        return;
    RadioMenus = new RadioListMenus(*handler, this);
    // The menus read the selection through these callbacks when an action runs, so each action
    // sees the row selected at that moment; SelectedCell gives an empty string outside the
    // matching mode, so a device action while the zone list is showing gets an empty address.
    RadioMenus->SelectedAddress = [this] { return SelectedCell(LIST_DEVICES, DeviceListColumn::ADDRESS); };
    RadioMenus->SelectedNwk = [this] { return SelectedCell(LIST_DEVICES, 2); };
    RadioMenus->SelectedZoneId = [this] { return SelectedCell(LIST_ZONES, 0); };
    // The unit is looked up again by MAC on every call, so the menus get null once the handler no
    // longer knows it.
    RadioMenus->ListUnit = [this] { return ListUnit(); };

    FormIEEE = std::make_unique<TFormIEEE>(*handler);
    FormZone = std::make_unique<TFormZone>(*handler);
    FormTree = std::make_unique<TFormZigbeeTree>();
    FormNeighbors = std::make_unique<TFormNeighbors>();
    FormRoutes = std::make_unique<TFormRoutes>();
    FormTestResults = std::make_unique<TFormTestResults>();
    // The neighbor, route and tree views resolve units by MAC through the handler each time.
    auto findUnit = [handler](const QString& mac) { return handler->FindUnit(mac); };
    FormNeighbors->FindUnit = findUnit;
    FormRoutes->FindUnit = findUnit;
    FormTree->FindUnit = findUnit;

    // A single-shot timer with zero interval fires once control is back in the event loop;
    // starting it again while it is pending only reschedules it, so a run of devicesChanged
    // signals leads to one UpdateDeviceRows.
    DeviceRowsTimer = new QTimer(this);
    DeviceRowsTimer->setSingleShot(true);
    DeviceRowsTimer->setInterval(0);
    connect(DeviceRowsTimer, &QTimer::timeout, this, &TFormInfoList::UpdateDeviceRows);
    // The delegate is parented to the radio view, so it goes when the destructor deletes the view.
    SignalBars = new SignalBarDelegate(RadioView);
    Legend->setText(SignalLegendText());
    connect(RadioView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { RowActivated(index.row()); });
    connect(RadioTree, &QPushButton::clicked, this, &TFormInfoList::OpenRadioTree);

    // Both refresh requests reach the same slot, which picks the device or zone page request from
    // the current mode.
    connect(RadioMenus, &RadioListMenus::refreshDevicesRequested, this, &TFormInfoList::RefreshRadioList);
    connect(RadioMenus, &RadioListMenus::refreshZonesRequested, this, &TFormInfoList::RefreshRadioList);
    connect(RadioMenus, &RadioListMenus::editDeviceRequested, this, &TFormInfoList::OpenAddressConfig);
    connect(RadioMenus, &RadioListMenus::newZoneRequested, this, [this] { FormZone->OpenNew(); });
    connect(RadioMenus, &RadioListMenus::editZoneRequested, this, &TFormInfoList::OpenZoneEditor);
    connect(RadioMenus, &RadioListMenus::saveToFileRequested, this, &TFormInfoList::SaveToFile);
    connect(RadioMenus, &RadioListMenus::testStarted, this, &TFormInfoList::StartTestRow);
    // After the address or zone editor saves, the list is emptied and loaded again from the unit.
    connect(FormIEEE.get(), &TFormIEEE::saved, this, &TFormInfoList::RefreshRadioList);
    connect(FormZone.get(), &TFormZone::saved, this, &TFormInfoList::RefreshRadioList);
    ConnectRadio();
}

// Handler() is dereferenced without a check; this is only called from CreateRadioParts after its
// null check.
void TFormInfoList::ConnectRadio() {
    UnitConfigHandlerClass* handler = Handler();
    RadioPayloadsClass& radio = handler->Radio();
    // The row slots filter by visibility, mode and MAC themselves, so these connections stay for
    // the window's life.
    connect(&radio, &RadioPayloadsClass::devicesChanged, this, &TFormInfoList::RefreshDeviceRows);
    connect(&radio, &RadioPayloadsClass::zonesChanged, this, &TFormInfoList::RefreshZoneRow);
    // The neighbor and route views refill for every owner after each reply.
    connect(&radio, &RadioPayloadsClass::neighborsChanged, this, [this, handler](const QString& mac) {
        if (UnitInfoClass* unit = handler->FindUnit(mac))
            FormNeighbors->ShowTable(*unit, OWNER_FILTER_ALL);
    });
    connect(&radio, &RadioPayloadsClass::routesChanged, this, [this, handler](const QString& mac) {
        if (UnitInfoClass* unit = handler->FindUnit(mac))
            FormRoutes->ShowTable(*unit, OWNER_FILTER_ALL);
    });
    // The unit passed on is null when the MAC is no longer known; ShowTestResult gets it as is.
    connect(&radio, &RadioPayloadsClass::testResultReceived, this,
            [this, handler](const QString& mac, const RadioTestResult& result) {
                FormTestResults->ShowTestResult(handler->FindUnit(mac), result);
            });
    // When the handler drops its units, the address and zone editors, opened for one of them, are
    // closed.
    connect(handler, &UnitConfigHandlerClass::unitsCleared, this, [this] {
        FormIEEE->close();
        FormZone->close();
    });
}

UnitInfoClass* TFormInfoList::ListUnit() const {
    UnitConfigHandlerClass* handler = Handler();
    return handler != nullptr ? handler->FindUnit(ListUnitMac) : nullptr;
}

// QTreeWidget is a QTreeView, so the status modes and LIST_NONE return the status list.
QTreeView* TFormInfoList::ActiveView() const {
    return RadioMode() ? RadioView : static_cast<QTreeView*>(ListView);
}

// Example: SelectedCell(LIST_ZONES, 0) while the device list is showing returns empty; otherwise
// the first row the selection model lists is used.
QString TFormInfoList::SelectedCell(int mode, int column) const {
    if (ListModeValue != mode)
        return QString();
    const QModelIndexList selected = RadioView->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : RadioModel->Cell(selected.first().row(), column);
}

void TFormInfoList::SetDebugMode(bool enabled) {
    if (RadioMenus != nullptr)
        RadioMenus->SetDebugMode(enabled);
}

// ---- opening ------------------------------------------------------------------------------------

void TFormInfoList::ShowDevices() {
    // ListUnitMac is set before the request so that the pages answering it pass the MAC filter of
    // RefreshDeviceRows; mouse tracking lets the view see moves without a button held, which the
    // cell hints need.
    UnitInfoClass* unit = CurrentUnitFor("OnShowUnitsClick");
    if (unit == nullptr || RadioMenus == nullptr)
        return;
    ListUnitMac = unit->Mac;
    RadioView->setMouseTracking(true);
    OpenListMode(LIST_DEVICES, QStringLiteral("IEEE List"), DeviceListColumns(), RadioMenus->DeviceMenu(), 2);
    Handler()->RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0);
}

void TFormInfoList::ShowZones() {
    UnitInfoClass* unit = CurrentUnitFor("OnShowZonesClick");
    if (unit == nullptr || RadioMenus == nullptr)
        return;
    ListUnitMac = unit->Mac;
    OpenListMode(LIST_ZONES, QStringLiteral("Zone List"), ZoneListColumns(), RadioMenus->ZoneMenu(), 5);
    Handler()->RequestShortKey(KeyIds::KEY_ZONES_PAGE, 0);
}

void TFormInfoList::RefreshRadioList() {
    UnitConfigHandlerClass* handler = Handler();
    // The request goes to the handler's current unit, so the list is only reloaded while it still
    // belongs to that unit; otherwise it is left as it is.
    if (handler == nullptr || ListUnit() == nullptr || handler->CurrentUnit() != ListUnit())
        return;
    if (ListModeValue == LIST_DEVICES) {
        // The rows are emptied first so the answers rebuild them from nothing; the count label
        // shows the empty list meanwhile.
        ClearRows();
        UpdateCountLabel();
        handler->RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0);
    } else if (ListModeValue == LIST_ZONES) {
        ClearRows();
        UpdateCountLabel();
        handler->RequestShortKey(KeyIds::KEY_ZONES_PAGE, 0);
    }
}

// ---- rows ---------------------------------------------------------------------------------------

void TFormInfoList::RefreshDeviceRows(const QString& mac) {
    // Example: a page from another unit, or any page while the zone list is showing, is dropped
    // here.
    if (!isVisible() || ListModeValue != LIST_DEVICES || mac != ListUnitMac)
        return;
    DeviceRowsTimer->start();
}

void TFormInfoList::UpdateDeviceRows() {
    const UnitInfoClass* unit = ListUnit();
    // Checked again because the window may have been closed or switched to another view between
    // the timer's start and its timeout.
    if (!isVisible() || ListModeValue != LIST_DEVICES || unit == nullptr)
        return;
    try {
        const int before = RadioModel->rowCount();
        // Only rows are counted and fingerprinted here; their texts are made when they are drawn.
        const int added = RadioModel->UpdateDevices(*unit);
        if (added > 0) {
            // Sorted again only when the new rows do not simply follow.
            const bool follows = SortColumnValue == 0 &&
                                 (before == 0 || !RadioModel->RowLess(before, before - 1, 0, SortOrderValue));
            if (before == 0)
                SortColumnValue = 0;
            if (!follows)
                SortRows();
        }
        UpdateCountLabel();
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("Print IEEE error"));
    }
}

void TFormInfoList::RefreshZoneRow(const QString& mac, quint8 zoneId) {
    if (!isVisible() || ListModeValue != LIST_ZONES || mac != ListUnitMac)
        return;
    const UnitInfoClass* unit = ListUnit();
    // The zone is found by its id as decimal text, e.g. zone 7 as "7".
    const ZoneObjectClass* zone = unit != nullptr ? unit->FindZoneObject(QString::number(zoneId)) : nullptr;
    if (zone == nullptr)
        return;
    try {
        // The first row resets the sort to column 0 ascending, and the header's indicator with it,
        // so the header matches the order the row is placed in.
        if (RadioModel->rowCount() == 0) {
            SortColumnValue = 0;
            SortOrderValue = Qt::AscendingOrder;
            RadioView->header()->setSortIndicator(0, Qt::AscendingOrder);
        }
        RadioModel->SetZoneRow(ZoneListRow(*zone), SortColumnValue, SortOrderValue);
        UpdateCountLabel();
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("Print zone error"));
    }
}

QString TFormInfoList::DeviceCellHint(int row, int column) const {
    return ListModeValue == LIST_DEVICES ? RadioModel->DeviceHint(row, column) : QString();
}

// ---- dialogs and views --------------------------------------------------------------------------

void TFormInfoList::RowActivated(int row) {
    // Rows outside the model are ignored.
    if (row < 0 || row >= RadioModel->rowCount())
        return;
    if (ListModeValue == LIST_DEVICES)
        OpenAddressConfig(RadioModel->Cell(row, DeviceListColumn::ADDRESS));
    else if (ListModeValue == LIST_ZONES)
        OpenZoneEditor(RadioModel->Cell(row, 0));
}

void TFormInfoList::OpenAddressConfig(const QString& address) {
    // Nothing opens when the list's unit is no longer known; the same holds for the zone editor
    // and the radio tree below.
    if (UnitInfoClass* unit = ListUnit())
        FormIEEE->Open(*unit, address);
}

void TFormInfoList::OpenZoneEditor(const QString& zoneIdText) {
    if (UnitInfoClass* unit = ListUnit())
        FormZone->OpenZone(*unit, zoneIdText);
}

void TFormInfoList::OpenRadioTree() {
    if (UnitInfoClass* unit = ListUnit())
        FormTree->Open(*unit);
}

void TFormInfoList::StartTestRow(quint16 count, const QString& nwkText) {
    // The unit may be null here; StartTest gets it as is.
    FormTestResults->StartTest(ListUnit(), count, nwkText);
}

void TFormInfoList::closeEvent(QCloseEvent* event) {
    // Closing the list closes the neighbor, route and test result windows; the address and zone
    // editors and the radio tree stay open.
    FormNeighbors->close();
    FormRoutes->close();
    FormTestResults->close();
    QDialog::closeEvent(event);
}
