/*
 * Table model behind the device and zone lists. UpdateDevices compares each device's fingerprint
 * with its row's stored print, so it appends rows for new positions and marks changed rows
 * unbuilt. CellsOf then rebuilds a device row's texts from the unit returned by ListUnit only when
 * the row is read. Zone rows carry their own cells; SetZoneRow replaces a zone row by its first
 * cell or inserts it at its sorted place. Sort reorders Rows, rebuilds RowOfDevice and remaps
 * persistent indexes. RowOfDevice must be refreshed whenever device rows move, or updates would
 * touch the wrong row.
 */
#include "gui/radio/RadioListModel.h"

#include "core/radio/ListSortOrder.h"
#include "core/radio/RadioListTexts.h"
#include "core/unit/UnitInfoClass.h"

#include <algorithm>
#include <numeric>

namespace {

// What a device row shows depends on these fields (and on its position); a row is built again only
// when they changed since it was last drawn.
size_t DeviceFingerprint(const IEEEObjectClass& d, int index) {
    // The two hashes are chained through seed, and the position is included, so a device that
    // moves in the unit's list also gets its row rebuilt.
    size_t seed = qHashMulti(0, index, d.Address, d.Name, d.NWK, d.ParentNWK, d.ZigbeeStatus, d.AlarmStatus,
                             d.RSSIdet, d.Battery, d.Power, d.Resends, d.ComErrors, d.Joins);
    seed = qHashMulti(seed, d.TimeoutTimer, d.HW, d.ZoneID, d.Disabled, d.InputTypes[0], d.InputTypes[1],
                      d.FirmwareVersion, d.FirmwareDate, d.SpecVariableString);
    // Each parent is folded in order, so the same parents in a different order give a different
    // print.
    for (const uint16_t parent : d.ParentList)
        seed = qHashMulti(seed, parent);
    return seed;
}

} // namespace

RadioListModel::RadioListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rows and the device index are emptied inside a single reset. The devices flag decides whether
// DeviceHint gives hints at all.
void RadioListModel::SetColumns(const QStringList& captions, bool devices) {
    beginResetModel();
    Captions = captions;
    Devices = devices;
    Rows.clear();
    RowOfDevice.clear();
    endResetModel();
}

// An already empty model emits no reset, so attached views keep their state.
void RadioListModel::Clear() {
    if (Rows.isEmpty())
        return;
    beginResetModel();
    Rows.clear();
    RowOfDevice.clear();
    endResetModel();
}

// The mutable Built and Cells let a const read build the texts once and cache them until
// UpdateDevices clears Built. Zone rows, with Device at -1, always return their stored cells.
const QStringList& RadioListModel::CellsOf(const Row& row) const {
    if (!row.Built && row.Device >= 0) {
        const UnitInfoClass* unit = ListUnit ? ListUnit() : nullptr;
        // A device that has gone since its row was added keeps what the row last showed.
        if (unit != nullptr && row.Device < unit->Devices.size()) {
            row.Cells = DeviceListRow(*unit, row.Device, *unit->Devices.at(row.Device));
            row.Built = true;
        }
    }
    return row.Cells;
}

// A row out of range gives an empty text, and so does a column beyond the row's cells, through
// value().
QString RadioListModel::Cell(int row, int column) const {
    if (row < 0 || row >= Rows.size())
        return QString();
    return CellsOf(Rows.at(row)).value(column);
}

// Cells are padded to the caption count, so a row with 5 cells under 19 captions gains 14 empty
// texts; extra cells are kept.
QStringList RadioListModel::RowCells(int row) const {
    if (row < 0 || row >= Rows.size())
        return QStringList();
    QStringList cells = CellsOf(Rows.at(row));
    while (cells.size() < Captions.size())
        cells.append(QString());
    return cells;
}

// New rows are gathered first so that one insert notification covers them all. With 3 rows and 2
// new devices, rows 3 to 4 are announced. New rows are appended at the end whatever the current
// sort. Devices missing from the unit keep their rows. A position beyond RowOfDevice reads as -1,
// meaning new.
int RadioListModel::UpdateDevices(const UnitInfoClass& unit) {
    QList<Row> added;
    for (int index = 0; index < unit.Devices.size(); ++index) {
        const size_t print = DeviceFingerprint(*unit.Devices.at(index), index);
        const int row = RowOfDevice.value(index, -1);
        if (row < 0) {
            Row fresh;
            fresh.Device = index;
            fresh.Print = print;
            added.append(fresh);
        } else if (Rows.at(row).Print != print) {
            Row& changed = Rows[row];
            changed.Print = print;
            // Made again when next drawn; the old texts stay until then.
            changed.Built = false;
            Q_EMIT dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
        }
    }
    if (added.isEmpty())
        return 0;
    const int first = static_cast<int>(Rows.size());
    // RowOfDevice grows with -1 fill, so positions without rows stay marked as having none.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    for (const Row& row : added) {
        if (RowOfDevice.size() <= row.Device)
            RowOfDevice.resize(row.Device + 1, -1);
        RowOfDevice[row.Device] = static_cast<int>(Rows.size());
        Rows.append(row);
    }
    endInsertRows();
    return static_cast<int>(added.size());
}

// The existing-row check is a linear search on the first cell. The binary search assumes the rows
// are already in this column's order and stops at the first row the new one sorts before. With
// ascending rows "1", "3", "3", "5", a new "3" lands at 3, after both equal rows.
void RadioListModel::SetZoneRow(const QStringList& cells, int sortColumn, Qt::SortOrder order) {
    const QString key = cells.value(0);
    for (int r = 0; r < Rows.size(); ++r) {
        if (Rows.at(r).Cells.value(0) == key) {
            Rows[r].Cells = cells;
            Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
            return;
        }
    }
    const QString cell = cells.value(sortColumn);
    const bool textOnly = sortColumn == 0;
    int low = 0;
    int high = static_cast<int>(Rows.size());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QString other = Cell(middle, sortColumn);
        const bool before = order == Qt::AscendingOrder ? ListSortOrder::Less(cell, other, textOnly)
                                                        : ListSortOrder::Less(other, cell, textOnly);
        if (before)
            high = middle;
        else
            low = middle + 1;
    }
    Row row;
    row.Cells = cells;
    // Marked built so CellsOf never rebuilds a zone row.
    row.Built = true;
    beginInsertRows(QModelIndex(), low, low);
    Rows.insert(low, row);
    endInsertRows();
}

// Descending swaps the operands rather than negating the result, so equal rows still compare as
// not less.
bool RadioListModel::RowLess(int a, int b, int column, Qt::SortOrder order) const {
    const QString x = Cell(order == Qt::AscendingOrder ? a : b, column);
    const QString y = Cell(order == Qt::AscendingOrder ? b : a, column);
    return ListSortOrder::Less(x, y, column == 0);
}

// With fewer than two rows no layout signals are emitted. Reading the keys through Cell builds the
// texts of every device row. The indexes are stably sorted, and newRowOf maps each old row to its
// new place for the persistent-index update.
void RadioListModel::Sort(int column, Qt::SortOrder order) {
    if (Rows.size() < 2)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each cell is read once, not at every comparison.
    QList<QString> keys;
    keys.reserve(Rows.size());
    for (int r = 0; r < Rows.size(); ++r)
        keys.append(Cell(r, column));
    QList<int> rowOrder(Rows.size());
    std::iota(rowOrder.begin(), rowOrder.end(), 0);
    std::stable_sort(rowOrder.begin(), rowOrder.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? ListSortOrder::Less(keys.at(a), keys.at(b), column == 0)
                                           : ListSortOrder::Less(keys.at(b), keys.at(a), column == 0);
    });
    QList<Row> sorted;
    sorted.reserve(Rows.size());
    QList<int> newRowOf(Rows.size());
    for (int r = 0; r < rowOrder.size(); ++r) {
        sorted.append(Rows.at(rowOrder.at(r)));
        newRowOf[rowOrder.at(r)] = r;
    }
    Rows = sorted;
    IndexDeviceRows();
    // Persistent indexes are remapped between layoutAboutToBeChanged and layoutChanged so
    // selections follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf.at(old.row()), old.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Fill keeps the index's size, so only positions already known are set; rows beyond it stay
// unindexed.
void RadioListModel::IndexDeviceRows() {
    RowOfDevice.fill(-1);
    for (int r = 0; r < Rows.size(); ++r)
        if (Rows.at(r).Device >= 0 && Rows.at(r).Device < RowOfDevice.size())
            RowOfDevice[Rows.at(r).Device] = r;
}

// The device is found by the row's address cell instead of its stored position, so the hint
// matches the address the row shows.
QString RadioListModel::DeviceHint(int row, int column) const {
    const UnitInfoClass* unit = ListUnit ? ListUnit() : nullptr;
    if (!Devices || unit == nullptr || row < 0 || row >= Rows.size())
        return QString();
    const IEEEObjectClass* device = unit->FindUnitIEEEByAddress(Cell(row, DeviceListColumn::ADDRESS));
    if (device == nullptr)
        return QString();
    switch (column) {
    // These three columns all show the device's radio details text as their hint.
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

// A flat table: any valid parent has no children.
int RadioListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int RadioListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Captions.size());
}

QVariant RadioListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return Cell(index.row(), index.column());
    // An empty hint becomes an invalid variant, so no tooltip appears.
    if (role == Qt::ToolTipRole) {
        const QString hint = DeviceHint(index.row(), index.column());
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    return QVariant();
}

// Only horizontal captions are given; a section past the captions gets an empty text.
QVariant RadioListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Captions.value(section);
    return QVariant();
}
