#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

class UnitInfoClass;

// The rows of the device list and the zone list. A device row holds only its device's position in
// the unit's list and a fingerprint of what it showed; its 19 cell texts are made the first time the
// row is drawn (or read) and made again after its device changed. With 700 devices arriving page by
// page, only the rows on screen ever have their texts built, so the list keeps up with the download.
// Zone rows are few and keep their cells as they arrive.
//
// Rows stay in the order the window sorted them; a changed device touches its own row only.
class RadioListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RadioListModel(QObject* parent = nullptr);

    // The unit whose records the device rows show (looked up on each use: it may be gone).
    std::function<const UnitInfoClass*()> ListUnit;

    // Empties the rows and takes the captions of a list.
    void SetColumns(const QStringList& captions, bool devices);
    void Clear();

    // A row for every device of the unit, found by its position: changed devices have their row
    // redrawn, new ones are appended. Returns the number of rows appended.
    int UpdateDevices(const UnitInfoClass& unit);
    // The zone row whose first cell is that of cells, updated in place, or a new row inserted after
    // every row that does not sort after it in the list's current order.
    void SetZoneRow(const QStringList& cells, int sortColumn, Qt::SortOrder order);

    // Sorts the rows by that column: whole numbers first by value, then texts ignoring case (the
    // first column as text only); descending turns the order round. Rows that compare equal keep
    // their order.
    void Sort(int column, Qt::SortOrder order);
    // Whether row a sorts before row b by that column and order.
    bool RowLess(int a, int b, int column, Qt::SortOrder order) const;

    QString Cell(int row, int column) const;
    QStringList RowCells(int row) const;
    // The hint of a device cell (radio details, parent names), empty for other cells.
    QString DeviceHint(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        int Device = -1; // position in the unit's device list; -1 for a zone row
        size_t Print = 0;
        mutable QStringList Cells;
        mutable bool Built = false;
    };
    const QStringList& CellsOf(const Row& row) const;
    void IndexDeviceRows();

    QStringList Captions;
    bool Devices = false;
    QList<Row> Rows;
    // Row of each device position, -1 where none; kept in step with sorting.
    QList<int> RowOfDevice;
};
