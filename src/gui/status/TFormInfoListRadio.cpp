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
#include "gui/radio/SignalBarDelegate.h"
#include "gui/radio/TFormIEEE.h"
#include "gui/radio/TFormNeighbors.h"
#include "gui/radio/TFormRoutes.h"
#include "gui/radio/TFormTestResults.h"
#include "gui/radio/TFormZigbeeTree.h"
#include "gui/radio/TFormZone.h"
#include "gui/status/TFormInfoList.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <exception>

namespace {

// What a device row shows depends on these fields (and on its position and the zones); a row is
// rebuilt only when they changed since it was last drawn.
size_t DeviceFingerprint(const IEEEObjectClass& d, int index) {
    size_t seed = qHashMulti(0, index, d.Address, d.Name, d.NWK, d.ParentNWK, d.ZigbeeStatus, d.AlarmStatus,
                             d.RSSIdet, d.Battery, d.Power, d.Resends, d.ComErrors, d.Joins);
    seed = qHashMulti(seed, d.TimeoutTimer, d.HW, d.ZoneID, d.Disabled, d.InputTypes[0], d.InputTypes[1],
                      d.FirmwareVersion, d.FirmwareDate, d.SpecVariableString);
    for (const uint16_t parent : d.ParentList)
        seed = qHashMulti(seed, parent);
    return seed;
}

} // namespace

TFormInfoList::~TFormInfoList() = default;

void TFormInfoList::CreateRadioParts() {
    UnitConfigHandlerClass* handler = Handler();
    if (handler == nullptr)
        return;
    RadioMenus = new RadioListMenus(*handler, this);
    RadioMenus->SelectedAddress = [this] {
        const QTreeWidgetItem* row = SelectedRow();
        return row != nullptr && ListModeValue == LIST_DEVICES ? row->text(DeviceListColumn::ADDRESS)
                                                               : QString();
    };
    RadioMenus->SelectedNwk = [this] {
        const QTreeWidgetItem* row = SelectedRow();
        return row != nullptr && ListModeValue == LIST_DEVICES ? row->text(2) : QString();
    };
    RadioMenus->SelectedZoneId = [this] {
        const QTreeWidgetItem* row = SelectedRow();
        return row != nullptr && ListModeValue == LIST_ZONES ? row->text(0) : QString();
    };
    RadioMenus->ListUnit = [this] { return ListUnit(); };

    FormIEEE = std::make_unique<TFormIEEE>(*handler);
    FormZone = std::make_unique<TFormZone>(*handler);
    FormTree = std::make_unique<TFormZigbeeTree>();
    FormNeighbors = std::make_unique<TFormNeighbors>();
    FormRoutes = std::make_unique<TFormRoutes>();
    FormTestResults = std::make_unique<TFormTestResults>();
    auto findUnit = [handler](const QString& mac) { return handler->FindUnit(mac); };
    FormNeighbors->FindUnit = findUnit;
    FormRoutes->FindUnit = findUnit;
    FormTree->FindUnit = findUnit;

    DeviceRowsTimer = new QTimer(this);
    DeviceRowsTimer->setSingleShot(true);
    DeviceRowsTimer->setInterval(0);
    connect(DeviceRowsTimer, &QTimer::timeout, this, &TFormInfoList::UpdateDeviceRows);
    SignalBars = new SignalBarDelegate(ListView);
    ListView->viewport()->installEventFilter(this);
    Legend->setText(SignalLegendText());
    connect(ListView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { RowActivated(item); });
    connect(RadioTree, &QPushButton::clicked, this, &TFormInfoList::OpenRadioTree);

    connect(RadioMenus, &RadioListMenus::refreshDevicesRequested, this, &TFormInfoList::RefreshRadioList);
    connect(RadioMenus, &RadioListMenus::refreshZonesRequested, this, &TFormInfoList::RefreshRadioList);
    connect(RadioMenus, &RadioListMenus::editDeviceRequested, this, &TFormInfoList::OpenAddressConfig);
    connect(RadioMenus, &RadioListMenus::newZoneRequested, this, [this] { FormZone->OpenNew(); });
    connect(RadioMenus, &RadioListMenus::editZoneRequested, this, &TFormInfoList::OpenZoneEditor);
    connect(RadioMenus, &RadioListMenus::saveToFileRequested, this, &TFormInfoList::SaveToFile);
    connect(RadioMenus, &RadioListMenus::testStarted, this, &TFormInfoList::StartTestRow);
    connect(FormIEEE.get(), &TFormIEEE::saved, this, &TFormInfoList::RefreshRadioList);
    connect(FormZone.get(), &TFormZone::saved, this, &TFormInfoList::RefreshRadioList);
    ConnectRadio();
}

void TFormInfoList::ConnectRadio() {
    UnitConfigHandlerClass* handler = Handler();
    RadioPayloadsClass& radio = handler->Radio();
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
    connect(&radio, &RadioPayloadsClass::testResultReceived, this,
            [this, handler](const QString& mac, const RadioTestResult& result) {
                FormTestResults->ShowTestResult(handler->FindUnit(mac), result);
            });
    connect(handler, &UnitConfigHandlerClass::unitsCleared, this, [this] {
        FormIEEE->close();
        FormZone->close();
    });
}

UnitInfoClass* TFormInfoList::ListUnit() const {
    UnitConfigHandlerClass* handler = Handler();
    return handler != nullptr ? handler->FindUnit(ListUnitMac) : nullptr;
}

QTreeWidgetItem* TFormInfoList::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TFormInfoList::SetDebugMode(bool enabled) {
    if (RadioMenus != nullptr)
        RadioMenus->SetDebugMode(enabled);
}

// ---- opening ------------------------------------------------------------------------------------

void TFormInfoList::ShowDevices() {
    UnitInfoClass* unit = CurrentUnitFor("OnShowUnitsClick");
    if (unit == nullptr || RadioMenus == nullptr)
        return;
    ListUnitMac = unit->Mac;
    ListView->setMouseTracking(true);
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
    if (handler == nullptr || ListUnit() == nullptr || handler->CurrentUnit() != ListUnit())
        return;
    if (ListModeValue == LIST_DEVICES) {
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
    if (!isVisible() || ListModeValue != LIST_DEVICES || mac != ListUnitMac)
        return;
    DeviceRowsTimer->start();
}

void TFormInfoList::UpdateDeviceRows() {
    const UnitInfoClass* unit = ListUnit();
    if (!isVisible() || ListModeValue != LIST_DEVICES || unit == nullptr)
        return;
    try {
        int index = 0;
        QList<QTreeWidgetItem*> added;
        for (const IEEEObjectClass* device : unit->Devices) {
            const size_t print = DeviceFingerprint(*device, index);
            const QString pos = DeviceListPosText(index);
            QTreeWidgetItem* row = RowByFirstCell.value(pos, nullptr);
            if (row == nullptr) {
                auto* item = new QTreeWidgetItem(DeviceListRow(*unit, index, *device));
                RowByFirstCell.insert(pos, item);
                RowFingerprint.insert(item, print);
                added.append(item);
            } else if (RowFingerprint.value(row) != print) {
                const QStringList cells = DeviceListRow(*unit, index, *device);
                for (int c = 0; c < cells.size(); ++c)
                    if (row->text(c) != cells.at(c))
                        row->setText(c, cells.at(c));
                RowFingerprint.insert(row, print);
            }
            ++index;
        }
        if (!added.isEmpty()) {
            // New rows in one insertion; sorted again only when they do not simply follow.
            const int before = ListView->topLevelItemCount();
            const bool follows = SortColumnValue == 0 &&
                                 (before == 0 || !RowLess(added.first(), ListView->topLevelItem(before - 1)));
            if (before == 0)
                SortColumnValue = 0;
            ListView->addTopLevelItems(added);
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
    const ZoneObjectClass* zone = unit != nullptr ? unit->FindZoneObject(QString::number(zoneId)) : nullptr;
    if (zone == nullptr)
        return;
    try {
        const QStringList cells = ZoneListRow(*zone);
        if (QTreeWidgetItem* row = RowByFirstCell.value(cells.first(), nullptr)) {
            for (int c = 0; c < cells.size(); ++c)
                row->setText(c, cells.at(c));
        } else {
            AddRow(cells);
        }
        UpdateCountLabel();
    } catch (const std::exception&) {
        WriteLog(QStringLiteral("Print zone error"));
    }
}

QString TFormInfoList::DeviceCellHint(int rowIndex, int column) const {
    const QTreeWidgetItem* row = ListView->topLevelItem(rowIndex);
    const UnitInfoClass* unit = ListUnit();
    if (row == nullptr || unit == nullptr || ListModeValue != LIST_DEVICES)
        return QString();
    const IEEEObjectClass* device = unit->FindUnitIEEEByAddress(row->text(DeviceListColumn::ADDRESS));
    if (device == nullptr)
        return QString();
    switch (column) {
    case DeviceListColumn::INPUT_TYPES:
    case DeviceListColumn::RADIO_STRENGTH:
    case DeviceListColumn::RESENDS:
        return device->RSSIString;
    case DeviceListColumn::PARENT_NWK:
        return ParentHint(*unit, *device);
    case DeviceListColumn::PARENT_LIST:
        return ParentListHint(*unit, *device);
    default:
        return QString();
    }
}

bool TFormInfoList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView->viewport() && event->type() == QEvent::ToolTip &&
        ListModeValue == LIST_DEVICES) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = ListView->itemAt(help->pos());
        const int column = ListView->columnAt(help->pos().x());
        const QString hint =
            item != nullptr ? DeviceCellHint(ListView->indexOfTopLevelItem(item), column) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, ListView->viewport());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- dialogs and views --------------------------------------------------------------------------

void TFormInfoList::RowActivated(QTreeWidgetItem* item) {
    if (item == nullptr)
        return;
    if (ListModeValue == LIST_DEVICES)
        OpenAddressConfig(item->text(DeviceListColumn::ADDRESS));
    else if (ListModeValue == LIST_ZONES)
        OpenZoneEditor(item->text(0));
}

void TFormInfoList::OpenAddressConfig(const QString& address) {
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
    FormTestResults->StartTest(ListUnit(), count, nwkText);
}

void TFormInfoList::closeEvent(QCloseEvent* event) {
    FormNeighbors->close();
    FormRoutes->close();
    FormTestResults->close();
    QDialog::closeEvent(event);
}
