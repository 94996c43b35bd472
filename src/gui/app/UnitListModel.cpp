/*
 * Keeps a sorted table model in step with the config handler's unit records without rebuilding it.
 * Entries holds one cached row of texts per record, in the handler's order. Display lists those
 * record positions in the order the rows are shown, and OrderOf maps a unit pointer back to its
 * position. UpdateListView first drops everything if the handler's generation has changed. It then
 * adds rows for records past SeenRecords by binary insertion and moves only the answering unit's
 * row. SortByColumn is the only full sort; it carries persistent indexes such as the selection
 * over to their records' new rows.
 */
#include "gui/app/UnitListModel.h"

#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ValueSortOrder.h"

#include <algorithm>

namespace {

// A missing key yields an empty string, so the cell shows nothing and sorts as an empty text.
QString KeyText(const UnitInfoClass& unit, int id) {
    const KeyObjectClass* key = unit.FindKey(id);
    return key != nullptr ? key->DataText() : QString();
}

} // namespace

// Generation starts at the handler's current value, so the first UpdateListView does not treat the
// records already present as stale.
UnitListModel::UnitListModel(const UnitConfigHandlerClass& handler, QObject* parent)
    : QAbstractTableModel(parent), Handler(handler), Generation(handler.UnitsGeneration()) {
    // The rows point at unit records; they must go before the records do.
    connect(&handler, &UnitConfigHandlerClass::unitsCleared, this, &UnitListModel::Clear);
}

UnitListModel::RowTexts UnitListModel::TextsOf(const UnitInfoClass& unit) {
    return {unit.Mac, unit.RemoteIP, KeyText(unit, KeyIds::KEY_PRODUCT_INFO),
            KeyText(unit, KeyIds::KEY_SYSTEM_OWNER), unit.AdapterIP};
}

int UnitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int UnitListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// The tooltip role returns the same text as the cell.
QVariant UnitListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (!index.isValid() || index.row() >= Count() || index.column() >= COLUMN_COUNT)
        return {};
    return Text(index.row(), index.column());
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case COLUMN_MAC:
        return QStringLiteral("Mac");
    case COLUMN_IP:
        return QStringLiteral("IP");
    case COLUMN_PRODUCT:
        return QStringLiteral("Product");
    case COLUMN_OWNER:
        return QStringLiteral("Owner");
    case COLUMN_ADAPTER:
        return QStringLiteral("Adapter");
    default:
        return {};
    }
}

Qt::ItemFlags UnitListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// This returns a reference, so out-of-range calls get a function-static empty string instead of a
// temporary.
const QString& UnitListModel::Text(int row, int column) const {
    static const QString empty;
    if (row < 0 || row >= Count() || column < 0 || column >= COLUMN_COUNT)
        return empty;
    return Entries[static_cast<size_t>(Display[static_cast<size_t>(row)])].Texts[static_cast<size_t>(column)];
}

UnitInfoClass* UnitListModel::UnitAt(int row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return Entries[static_cast<size_t>(Display[static_cast<size_t>(row)])].Unit;
}

// OrderOf gives the record's position in the handler's list. Its row is then found by binary
// search, which relies on Display staying sorted by the cached texts.
int UnitListModel::RowOf(const UnitInfoClass* unit) const {
    const auto found = OrderOf.constFind(unit);
    return found == OrderOf.constEnd() ? -1 : static_cast<int>(PositionOf(found.value()));
}

bool UnitListModel::Before(qsizetype a, const QString& ta, qsizetype b, const QString& tb) const {
    int compared = SortBy == COLUMN_MAC ? QString::compare(ta, tb, Qt::CaseInsensitive)
                                        : ValueSortOrder::Compare(ta, tb);
    if (Order == Qt::DescendingOrder)
        compared = -compared;
    // Equal cells keep the handler's order, as rows added in that order and sorted stably would.
    return compared < 0 || (compared == 0 && a < b);
}

bool UnitListModel::Before(qsizetype a, qsizetype b) const {
    const auto column = static_cast<size_t>(SortBy);
    return Before(a, Entries[static_cast<size_t>(a)].Texts[column], b,
                  Entries[static_cast<size_t>(b)].Texts[column]);
}

// Because ties break on record position, lower_bound lands on the record's own slot when it is
// shown, or on its insertion slot when it is not.
qsizetype UnitListModel::PositionOf(qsizetype order) const {
    const auto found =
        std::lower_bound(Display.begin(), Display.end(), order,
                         [this](qsizetype shown, qsizetype wanted) { return Before(shown, wanted); });
    return found - Display.begin();
}

// SeenRecords and Generation are reset even when the list is already empty, so the next update
// reads the handler's list from its start.
void UnitListModel::Clear() {
    Generation = Handler.UnitsGeneration();
    SeenRecords = 0;
    if (Entries.empty())
        return;
    beginResetModel();
    Entries.clear();
    Display.clear();
    OrderOf.clear();
    endResetModel();
    Q_EMIT countChanged(0);
}

void UnitListModel::UpdateListView(UnitInfoClass* unit) {
    WriteLog(QStringLiteral("UpdateListView()"));
    try {
        // A changed generation means the handler replaced its records, and the pointers held in
        // Entries must not be read.
        if (Handler.UnitsGeneration() != Generation)
            Clear();
        const int before = Count();
        const auto known = OrderOf.constFind(unit);
        // The order is looked up before new records are added. A unit seen for the first time is
        // then inserted with fresh texts and not refreshed again.
        const qsizetype order = known == OrderOf.constEnd() ? -1 : known.value();
        AddUnseenRecords();
        if (order >= 0)
            RefreshRecord(order);
        // A refresh alone never changes the count, so countChanged fires only for insertions or a
        // reset.
        if (Count() != before)
            Q_EMIT countChanged(Count());
    } catch (...) {
        WriteLog(QStringLiteral("UpdateListView() update error"));
    }
}

void UnitListModel::AddUnseenRecords() {
    const auto& units = Handler.Units();
    const auto total = static_cast<qsizetype>(units.size());
    if (total < SeenRecords) {
        // Records went away without unitsCleared: none of the rows can be trusted.
        beginResetModel();
        Entries.clear();
        Display.clear();
        OrderOf.clear();
        SeenRecords = 0;
        endResetModel();
    }
    // Entries are appended in handler order, so Entries[i] always belongs to the handler's record
    // i.
    for (qsizetype order = SeenRecords; order < total; ++order)
        InsertRecord(units[static_cast<size_t>(order)].get(), order);
    SeenRecords = total;
}

void UnitListModel::InsertRecord(UnitInfoClass* unit, qsizetype order) {
    // The entry must exist before PositionOf runs, because Before reads the new record's texts
    // from Entries. Display is changed only between beginInsertRows and endInsertRows.
    Entries.push_back(Entry{unit, TextsOf(*unit)});
    OrderOf.insert(unit, order);
    const qsizetype position = PositionOf(order);
    beginInsertRows(QModelIndex(), static_cast<int>(position), static_cast<int>(position));
    Display.insert(Display.begin() + position, order);
    endInsertRows();
}

void UnitListModel::RefreshRecord(qsizetype order) {
    Entry& entry = Entries[static_cast<size_t>(order)];
    RowTexts texts = TextsOf(*entry.Unit);
    // Identical texts return without any signal, so repeated replies from a unit cost one
    // comparison.
    if (texts == entry.Texts)
        return;
    // from is found while the entry still holds the old texts, which is where the row actually
    // sits in Display.
    const qsizetype from = PositionOf(order);
    const QString& key = texts[static_cast<size_t>(SortBy)];

    // Where the row goes among the others: a binary search that steps over its old place.
    qsizetype low = 0;
    qsizetype high = static_cast<qsizetype>(Display.size()) - 1;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        const qsizetype other = Display[static_cast<size_t>(middle < from ? middle : middle + 1)];
        if (Before(other, Entries[static_cast<size_t>(other)].Texts[static_cast<size_t>(SortBy)], order, key))
            low = middle + 1;
        else
            high = middle;
    }
    const qsizetype to = low;

    if (to != from) {
        // When a row moves down, Qt counts the destination before the row is removed, hence to+1.
        // For example, a move from 1 to 2 passes 3.
        beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(),
                      static_cast<int>(to > from ? to + 1 : to));
        const auto begin = Display.begin();
        if (to > from)
            std::rotate(begin + from, begin + from + 1, begin + to + 1);
        else
            std::rotate(begin + to, begin + from, begin + from + 1);
        entry.Texts = std::move(texts);
        endMoveRows();
    } else {
        entry.Texts = std::move(texts);
    }
    // dataChanged is sent after a move as well, because the row's cell texts differ from what the
    // view last read.
    Q_EMIT dataChanged(index(static_cast<int>(to), 0), index(static_cast<int>(to), COLUMN_COUNT - 1));
}

void UnitListModel::SortByColumn(int column, Qt::SortOrder order) {
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    WriteLog(QStringLiteral("Sort units by column: ") + QString::number(column));
    SortBy = column;
    Order = order;
    try {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Persistent indexes are turned into record positions before the sort, then mapped back to
        // rows afterwards so that the selection follows its units.
        const QModelIndexList persistent = persistentIndexList();
        std::vector<qsizetype> orders;
        orders.reserve(static_cast<size_t>(persistent.size()));
        for (const QModelIndex& index : persistent)
            orders.push_back(Display[static_cast<size_t>(index.row())]);

        std::sort(Display.begin(), Display.end(), [this](qsizetype a, qsizetype b) { return Before(a, b); });

        // rowOf inverts Display, mapping each record position to its row after the sort.
        std::vector<int> rowOf(Entries.size(), 0);
        for (size_t row = 0; row < Display.size(); ++row)
            rowOf[static_cast<size_t>(Display[row])] = static_cast<int>(row);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i)
            moved.append(
                index(rowOf[static_cast<size_t>(orders[static_cast<size_t>(i)])], persistent[i].column()));
        changePersistentIndexList(persistent, moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } catch (...) {
        WriteLog(column == COLUMN_MAC ? QStringLiteral("Sort phase 1 error")
                                      : QStringLiteral("Sort phase 2 error"));
    }
}
