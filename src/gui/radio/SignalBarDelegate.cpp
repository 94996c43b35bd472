/*
 * Paints a device-list cell as its text in the first BAR_LEFT pixels and, beyond that, a framed
 * bar filled in proportion to the cell's percent, with the level word centred on it. The percent
 * comes from the cell's own text and the offline flag from the sibling Timeout column. Both go
 * through SignalLevelOf, so the fill colour and the word are always chosen from the same level.
 */
#include "gui/radio/SignalBarDelegate.h"

#include "core/radio/RadioListTexts.h"

#include <QPainter>

// The Good level has no return of its own and ends at the return after the switch, which gives the
// Good colour.
QColor SignalBarDelegate::BarColour(int percent, bool offline) {
    switch (SignalLevelOf(percent, offline)) {
    case SignalLevel::Offline:
        return QColor(128, 128, 128);
    case SignalLevel::Weak:
        return QColor(255, 0, 0);
    case SignalLevel::Fair:
        return QColor(255, 217, 0);
    case SignalLevel::Good:
        break;
    }
    return QColor(111, 221, 0);
}

void SignalBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QString cell = index.data().toString();
    // Clamping keeps the filled width between zero and the bar's inner width, whatever
    // PercentOfCell returns.
    const int percent = std::clamp(PercentOfCell(cell), 0, 100);
    const bool offline =
        IsOfflineTimeoutCell(index.siblingAtColumn(DeviceListColumn::TIMEOUT).data().toString());

    QStyleOptionViewItem textOption = option;
    initStyleOption(&textOption, index);
    // The text is confined to the left BAR_LEFT pixels, or to the whole cell when the cell is
    // narrower, so it is never drawn under the bar.
    textOption.rect.setWidth(std::min(option.rect.width(), BAR_LEFT));
    QStyledItemDelegate::paint(painter, textOption, index);

    // For example, a cell 140 pixels wide gives a bar 140 - 40 - 3 = 97 pixels wide, inset one
    // pixel at the top and bottom.
    const QRect bar(option.rect.left() + BAR_LEFT, option.rect.top() + 1,
                    option.rect.width() - BAR_LEFT - BAR_RIGHT_MARGIN, option.rect.height() - 2);
    // A cell of 47 pixels or less leaves a bar of 4 pixels or less, so only the text is shown.
    if (bar.width() <= 4)
        return;
    painter->save();
    painter->fillRect(option.rect.adjusted(BAR_LEFT, 0, 0, 0), option.palette.base());
    painter->setPen(QColor(160, 160, 160));
    // With a one-pixel pen, QPainter draws a rectangle one pixel wider and taller than given, so
    // shrinking it keeps the frame inside the bar.
    painter->drawRect(bar.adjusted(0, 0, -1, -1));
    const QColor colour = BarColour(percent, offline);
    // Example: a bar 97 pixels wide has 95 pixels inside the frame, and at 50 % integer division
    // fills 47 of them.
    const int filled = (bar.width() - 2) * percent / 100;
    painter->fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2), colour);
    // The word of the level, so the bar reads without colour.
    QFont font = option.font;
    // One point smaller than the cell's font, but never below 6 points.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(bar, Qt::AlignCenter, SignalLevelWord(SignalLevelOf(percent, offline)));
    painter->restore();
}
