#pragma once

#include <QStyledItemDelegate>

// Draws the "Radio Strength" cell of the device list: the percent text, then from 40 pixels in to 3
// pixels short of the cell's right edge a bar of that length, grey for an offline device (its
// "Timeout" cell reads "00:00:00" or "Offline"), red below 20, yellow from 20 to 34, green from 35.
// The bar carries the level's word as well, so it reads without colour. Painting per cell (rather
// than a bar widget per row) keeps the bars right through sorting, scrolling and a 700-row list.
class SignalBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int BAR_LEFT = 40;
    static constexpr int BAR_RIGHT_MARGIN = 3;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static QColor BarColour(int percent, bool offline);
};
