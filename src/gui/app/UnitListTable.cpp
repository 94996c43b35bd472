#include "gui/app/UnitListTable.h"

#include "gui/app/UnitListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

UnitListTable::UnitListTable(UnitListModel& model, QWidget* parent) : QTableView(parent), Model(model) {
    setObjectName(QStringLiteral("UnitListView"));
    // A table without grid or row numbers reads as the report list it is; unlike a tree view it
    // does not lay out every row again when one is added.
    setModel(&model);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows for the actions on selected units; opening a unit takes the first of them.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(model.SortColumn(), Qt::AscendingOrder);
    header->setStretchLastSection(true);
    // The adapter is shown next to the unit's address it belongs with; the owner's name stays last,
    // where it takes the width that is left.
    header->moveSection(UnitListModel::COLUMN_ADAPTER, UnitListModel::COLUMN_IP + 1);
    SizeColumns();

    connect(header, &QHeaderView::sectionClicked, this, &UnitListTable::OnHeaderClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &UnitListTable::openRequested);
}

int UnitListTable::SelectedRow() const {
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> UnitListTable::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void UnitListTable::SetPointSize(int size) {
    if (font().pointSize() == size)
        return;
    QFont larger = font();
    larger.setPointSize(size);
    setFont(larger);
    SizeColumns();
}

void UnitListTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT openRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void UnitListTable::OnHeaderClicked(int column) {
    // A second click on the same header turns the order round, as in every other list.
    const Qt::SortOrder order = column == Model.SortColumn() && Model.SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    horizontalHeader()->setSortIndicator(column, order);
    Model.SortByColumn(column, order);
}

void UnitListTable::SizeColumns() {
    // Wide enough for a whole MAC and IP in the list's font; sizing to the contents would walk
    // every row on every reply.
    const QFontMetrics metrics(font());
    const int padding = 2 * metrics.averageCharWidth();
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    setColumnWidth(UnitListModel::COLUMN_MAC,
                   metrics.horizontalAdvance(QStringLiteral("00-00-00-00-00-00")) + padding);
    setColumnWidth(UnitListModel::COLUMN_IP,
                   metrics.horizontalAdvance(QStringLiteral("000.000.000.000")) + padding);
    setColumnWidth(UnitListModel::COLUMN_PRODUCT,
                   metrics.horizontalAdvance(QStringLiteral("RDM00 Q0 Gateway v0.0.0")) + padding);
    setColumnWidth(UnitListModel::COLUMN_ADAPTER,
                   metrics.horizontalAdvance(QStringLiteral("000.000.000.000")) + padding);
}
