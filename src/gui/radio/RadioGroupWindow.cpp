/*
 * A top-level window shows one unit's data as a table grouped under bold header rows. ShowTable
 * rebuilds the tree from what Groups returns for the unit, the Hide End Devices box and the owner
 * filter, and sorts each group's rows beneath its header. The window remembers the unit's MAC and
 * the filter, so the check box and the Show All button can rebuild through FindUnit and Refill.
 * Lines flattens the tree into text: one line per header and one " | "-joined line per row.
 */
#include "gui/radio/RadioGroupWindow.h"

#include "core/app/DebugLog.h"
#include "core/unit/UnitInfoClass.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

RadioGroupWindow::RadioGroupWindow(const QString& title, const QStringList& columns, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(title);
    resize(760, 420);
    // Rows are read-only, selected whole, and shown without expand arrows.
    Tree = new QTreeWidget(this);
    Tree->setColumnCount(static_cast<int>(columns.size()));
    Tree->setHeaderLabels(columns);
    Tree->setRootIsDecorated(false);
    Tree->setItemsExpandable(false);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HideEndDevices = new QCheckBox(QStringLiteral("Hide End Devices"), this);
    ShowAll = new QPushButton(QStringLiteral("Show All"), this);
    connect(HideEndDevices, &QCheckBox::clicked, this, [this] { Refill(); });
    connect(ShowAll, &QPushButton::clicked, this, [this] {
        // Show All drops the owner filter before rebuilding, which also clears stay-on-top in
        // ShowTable.
        Filter = OWNER_FILTER_ALL;
        Refill();
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(HideEndDevices);
    bottom->addStretch(1);
    bottom->addWidget(ShowAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree, 1);
    layout->addLayout(bottom);
}

void RadioGroupWindow::Refill() {
    // With no FindUnit, or no unit for the remembered MAC, nothing happens and the old table
    // stays.
    if (UnitInfoClass* unit = FindUnit ? FindUnit(UnitMac) : nullptr)
        ShowTable(*unit, Filter);
}

void RadioGroupWindow::ShowTable(UnitInfoClass& unit, int ownerFilter) {
    UnitMac = unit.Mac;
    // The window stays on top only while filtered to one owner. The flag is changed only when it
    // differs, because changing window flags hides a shown window; show() below brings it back.
    const bool onTop = ownerFilter != OWNER_FILTER_ALL;
    if (onTop != windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    if (!isVisible())
        show();
    Filter = ownerFilter;
    Tree->clear();
    QFont bold = Tree->font();
    bold.setBold(true);
    for (const RadioTableGroup& group : Groups(unit, HideEndDevices->isChecked(), ownerFilter)) {
        auto* header = new QTreeWidgetItem(Tree, QStringList{group.Header});
        header->setFirstColumnSpanned(true);
        header->setFont(0, bold);
        // Each header keeps its group's owner in UserRole.
        header->setData(0, Qt::UserRole, group.Owner);
        QList<QStringList> rows = group.Rows;
        // Rows stay sorted by their first column.
        std::stable_sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
            return a.value(0).compare(b.value(0), Qt::CaseInsensitive) < 0;
        });
        for (const QStringList& row : rows)
            new QTreeWidgetItem(header, row);
    }
    Tree->expandAll();
    // Columns are fitted after every fill, so they follow the widest text of the current table.
    for (int c = 0; c < Tree->columnCount(); ++c)
        Tree->resizeColumnToContents(c);
}

QStringList RadioGroupWindow::Lines() const {
    QStringList lines;
    for (int g = 0; g < Tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = Tree->topLevelItem(g);
        lines.append(group->text(0));
        for (int r = 0; r < group->childCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < Tree->columnCount(); ++c)
                cells.append(group->child(r)->text(c));
            lines.append(cells.join(QStringLiteral(" | ")));
        }
    }
    return lines;
}
