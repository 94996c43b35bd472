/*
 * Draws a level bar split into equal segments and lights the first segments according to the
 * position. SetPosition and SetColour only store their value and call update, and paintEvent draws
 * from that state.
 */
#include "gui/radio/SignalSegmentBar.h"

#include <QPainter>

SignalSegmentBar::SignalSegmentBar(int segments, QWidget* parent)
    : QWidget(parent), Segments(qMax(1, segments)) {
    setMinimumHeight(20);
}

void SignalSegmentBar::SetPosition(int position) {
    Value = qBound(0, position, 100);
    update();
}

void SignalSegmentBar::SetColour(const QColor& colour) {
    Fill = colour;
    update();
}

void SignalSegmentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 36, 40));
    const double width = double(this->width()) / Segments;
    // A segment is lit when the position reaches its middle.
    const int lit = (Value * Segments + 50) / 100;
    for (int i = 0; i < Segments; ++i) {
        // Each segment is inset one pixel on both sides and is kept at least one pixel wide.
        const QRectF segment(i * width + 1, 2, qMax(1.0, width - 2), height() - 4);
        painter.fillRect(segment, i < lit ? Fill : QColor(60, 66, 72));
    }
}
