#include "gui/unit/SettingsTreeWidget.h"

#include "gui/unit/KeyEditors.h"
#include "gui/unit/ShownCaption.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr int HOLDER_MARGIN_Y = 1;
// A value may be any length; a tooltip taller than the screen helps nobody.
constexpr qsizetype MAX_TOOLTIP_CHARACTERS = 2000;
// The "New Value" column keeps room for a whole editor, whatever the window's width.
constexpr int NEW_VALUE_WIDTH = KeyEditors::EDITOR_WIDTH + 12;
constexpr int MIN_TEXT_COLUMN_WIDTH = 60;

// The holder in a row's "New Value" cell. The view deletes its cell widgets with their rows; the
// editor inside is taken out before that happens.
//
// A multi-line editor that grew lies over the rows below it: the holder tells the view the row's
// own height, so the row and every row under it stay where they are, and then stretches itself
// downwards over them.
class EditorHolder : public QWidget {
public:
    explicit EditorHolder(QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, HOLDER_MARGIN_Y, 4, HOLDER_MARGIN_Y);
        layout->setSpacing(0);
        // The view, not the editor, decides the cell's size; the editor may reach past it.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    QWidget* Editor() const {
        QLayoutItem* item = layout()->count() > 0 ? layout()->itemAt(0) : nullptr;
        return item != nullptr ? item->widget() : nullptr;
    }
    void Hold(QWidget* editor) {
        layout()->addWidget(editor);
        editor->installEventFilter(this);
    }
    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        if (const KeyMemoEdit* memo = GrownMemo())
            hint.setHeight(memo->RowHeight() + 2 * HOLDER_MARGIN_Y);
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (Adjusting)
            return;
        CellHeight = event->size().height();
        FitEditor();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Editor() && event->type() == QEvent::Resize)
            FitEditor();
        return false;
    }

private:
    const KeyMemoEdit* GrownMemo() const {
        const auto* memo = qobject_cast<const KeyMemoEdit*>(Editor());
        return memo != nullptr && memo->IsGrown() ? memo : nullptr;
    }
    void FitEditor() {
        int target = CellHeight;
        if (const KeyMemoEdit* memo = GrownMemo()) {
            target = std::max(CellHeight, memo->height() + 2 * HOLDER_MARGIN_Y);
            raise();
        }
        if (target <= 0 || height() == target)
            return;
        Adjusting = true;
        resize(width(), target);
        Adjusting = false;
    }
    int CellHeight = 0;
    bool Adjusting = false;
};

// The view repaints whole rows even when only their value changed; laying out the texts of cells
// that are not in the repainted region is the larger part of a reprint's cost, so they are skipped.
//
// A text too long for its cell is cut with "…"; hovering it shows the whole text.
class RegionDelegate : public QStyledItemDelegate {
public:
    RegionDelegate(const QRegion& region, QObject* parent) : QStyledItemDelegate(parent), Region(region) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == SettingsTreeWidget::COLUMN_CAPTION && index.parent().isValid())
            option->text = ShownCaption(option->text);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!Region.isEmpty() && !Region.intersects(option.rect))
            return;
        QStyledItemDelegate::paint(painter, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // Room left for the text in the cell, after the style's margins.
            const int room = option.rect.width() - 8;
            if (!text.isEmpty() &&
                (option.fontMetrics.horizontalAdvance(text) > room || text.contains(QLatin1Char('\n')))) {
                QToolTip::showText(event->globalPos(), text.left(MAX_TOOLTIP_CHARACTERS), view->viewport(),
                                   option.rect);
                return true;
            }
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    const QRegion& Region;
};

constexpr qsizetype MAX_ROW_LINES = 6;

} // namespace

SettingsTreeWidget::SettingsTreeWidget(QWidget* parking, QWidget* parent)
    : QTreeWidget(parent), ParkingWidget(parking) {
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("Description"), QStringLiteral("Value"), QStringLiteral("New Value"), QString()});
    headerItem()->setToolTip(COLUMN_PENDING, QStringLiteral("Changed, not sent yet"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(false);
    setAlternatingRowColors(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setMouseTracking(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // The mark column sits first on screen; its logical place is last so the other columns keep
    // their numbers.
    header()->moveSection(header()->visualIndex(COLUMN_PENDING), 0);
    header()->setSectionResizeMode(COLUMN_PENDING, QHeaderView::Fixed);
    setItemDelegate(new RegionDelegate(PaintRegion, this));
    MeasureRows();
}

void SettingsTreeWidget::paintEvent(QPaintEvent* event) {
    PaintRegion = event->region();
    QTreeWidget::paintEvent(event);
    PaintRegion = QRegion();
}

void SettingsTreeWidget::MeasureRows() {
    // A row is as high as a drop-down list in the list's font.
    QComboBox sample;
    sample.setFont(font());
    RowHeight = sample.sizeHint().height() + 2;
    LineHeight = fontMetrics().lineSpacing();
    // Wide enough for the longest labels and for a host name with its port, in the list's font.
    const int sampleWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("Current Secondary (GPRS) Server"));
    NaturalCaptionWidth = sampleWidth + 60;
    NaturalValueWidth = sampleWidth + 20;
    setColumnWidth(COLUMN_PENDING, fontMetrics().horizontalAdvance(QString::fromUtf8(PENDING_MARK)) + 12);
    ShareColumnWidths();
}

void SettingsTreeWidget::ShareColumnWidths() {
    // Label and value give up width in proportion before the "New Value" column does: a list with
    // its editors pushed out of sight to the right would invite typing blind.
    const int available = viewport()->width() - columnWidth(COLUMN_PENDING) - NEW_VALUE_WIDTH;
    const int natural = NaturalCaptionWidth + NaturalValueWidth;
    if (available >= natural || available <= 0) {
        setColumnWidth(COLUMN_CAPTION, NaturalCaptionWidth);
        setColumnWidth(COLUMN_VALUE, NaturalValueWidth);
        return;
    }
    const int caption = std::max(MIN_TEXT_COLUMN_WIDTH, available * NaturalCaptionWidth / natural);
    setColumnWidth(COLUMN_CAPTION, caption);
    setColumnWidth(COLUMN_VALUE, std::max(MIN_TEXT_COLUMN_WIDTH, available - caption));
}

void SettingsTreeWidget::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    ShareColumnWidths();
}

void SettingsTreeWidget::SetRowHeights(QTreeWidgetItem* row) const {
    for (int column = 0; column < 3; ++column) {
        // A value may hold any bytes; one full of line breaks must not make a row taller than the list.
        const qsizetype lines =
            std::min<qsizetype>(row->text(column).count(QLatin1Char('\n')) + 1, MAX_ROW_LINES);
        const int height =
            lines <= 1 ? RowHeight : std::max<int>(RowHeight, static_cast<int>(lines) * LineHeight + 6);
        if (row->sizeHint(column).height() != height)
            row->setSizeHint(column, QSize(0, height));
    }
}

void SettingsTreeWidget::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    MeasureRows();
    for (QTreeWidgetItem* row : Rows())
        SetRowHeights(row);
}

QString SettingsTreeWidget::GroupName(Group group) {
    switch (group) {
    case GROUP_SETTINGS:
        return QStringLiteral("Settings");
    case GROUP_STATUS:
        return QStringLiteral("Status");
    default:
        return QStringLiteral("Unknown");
    }
}

QTreeWidgetItem* SettingsTreeWidget::GroupItem(Group group) {
    if (Groups[group] != nullptr)
        return Groups[group];
    // Groups keep their order whichever is needed first.
    int position = 0;
    for (int g = 0; g < group; ++g)
        if (Groups[g] != nullptr)
            ++position;
    auto* item = new QTreeWidgetItem(QStringList{GroupName(group)});
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font(COLUMN_CAPTION);
    font.setBold(true);
    item->setFont(COLUMN_CAPTION, font);
    insertTopLevelItem(position, item);
    item->setFirstColumnSpanned(true);
    item->setExpanded(true);
    Groups[group] = item;
    return item;
}

QTreeWidgetItem* SettingsTreeWidget::AddRow(Group group, const QString& caption) {
    auto* row = new QTreeWidgetItem(QStringList{caption, QString(), QString()});
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    SetRowHeights(row);
    GroupItem(group)->addChild(row);
    RowByCaption.insert(caption, row);
    return row;
}

QList<QTreeWidgetItem*> SettingsTreeWidget::Rows() const {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(RowByCaption.size());
    for (QTreeWidgetItem* group : Groups) {
        if (group == nullptr)
            continue;
        for (int i = 0; i < group->childCount(); ++i)
            rows.append(group->child(i));
    }
    return rows;
}

void SettingsTreeWidget::ClearRows() {
    for (QTreeWidgetItem* row : Rows()) {
        QWidget* holder = itemWidget(row, COLUMN_NEW_VALUE);
        if (holder == nullptr)
            continue;
        if (QWidget* editor = RowEditor(row))
            Park(editor);
        // The view would only schedule its cell widgets for deletion, and a list reprinted many
        // times between two returns to the event loop would pile them up; the view lets go of a
        // cell widget that is destroyed.
        delete holder;
    }
    clear();
    for (QTreeWidgetItem*& group : Groups)
        group = nullptr;
    RowByCaption.clear();
}

void SettingsTreeWidget::SetCellText(QTreeWidgetItem* row, int column, const QString& text) const {
    if (row->text(column) == text)
        return;
    row->setText(column, text);
    SetRowHeights(row);
}

void SettingsTreeWidget::SetRowRed(QTreeWidgetItem* row, bool red) {
    const bool isRed = row->data(COLUMN_CAPTION, Qt::ForegroundRole).isValid();
    if (red == isRed)
        return;
    for (int column = 0; column < 3; ++column) {
        if (red)
            row->setForeground(column, QBrush(Qt::red));
        else
            row->setData(column, Qt::ForegroundRole, QVariant());
    }
}

void SettingsTreeWidget::SetRowPending(QTreeWidgetItem* row, bool pending) {
    if (row == nullptr || RowPending(row) == pending)
        return;
    row->setText(COLUMN_PENDING, pending ? QString::fromUtf8(PENDING_MARK) : QString());
    row->setToolTip(COLUMN_PENDING, pending ? QStringLiteral("Changed, not sent yet") : QString());
    row->setTextAlignment(COLUMN_PENDING, Qt::AlignCenter);
    QFont font = row->font(COLUMN_CAPTION);
    font.setBold(pending);
    row->setFont(COLUMN_CAPTION, font);
}

bool SettingsTreeWidget::RowPending(const QTreeWidgetItem* row) {
    return row != nullptr && !row->text(COLUMN_PENDING).isEmpty();
}

QWidget* SettingsTreeWidget::RowEditor(QTreeWidgetItem* row) const {
    auto* holder = static_cast<EditorHolder*>(itemWidget(row, COLUMN_NEW_VALUE));
    return holder != nullptr ? holder->Editor() : nullptr;
}

void SettingsTreeWidget::BindEditor(QTreeWidgetItem* row, QWidget* editor) {
    auto* holder = static_cast<EditorHolder*>(itemWidget(row, COLUMN_NEW_VALUE));
    if (holder != nullptr && holder->Editor() == editor) {
        editor->show();
        return;
    }
    if (holder == nullptr) {
        holder = new EditorHolder;
        setItemWidget(row, COLUMN_NEW_VALUE, holder);
    } else if (QWidget* previous = holder->Editor()) {
        Park(previous);
    }
    holder->Hold(editor);
    editor->show();
}

void SettingsTreeWidget::Park(QWidget* editor) {
    if (editor == nullptr || editor->parentWidget() == ParkingWidget)
        return;
    editor->hide();
    editor->setParent(ParkingWidget);
}

void SettingsTreeWidget::RelayoutRows() {
    scheduleDelayedItemsLayout();
}

void SettingsTreeWidget::enterEvent(QEnterEvent* event) {
    QTreeWidget::enterEvent(event);
    Q_EMIT mouseEnteredOrLeft();
}

void SettingsTreeWidget::leaveEvent(QEvent* event) {
    QTreeWidget::leaveEvent(event);
    Q_EMIT mouseEnteredOrLeft();
}
