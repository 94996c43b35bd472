/*
 * Draws the map's symbols and labels as cached graphics items and turns mouse work on a symbol
 * into listener calls, each tagged with the symbol's key. A symbol never moves itself: press, move
 * and release report scene positions, and the listener places things. Labels take no mouse buttons
 * and size their box from their text and font.
 */
#include "gui/map/MapSymbolItem.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

MapSymbolItem::MapSymbolItem(const QString& key, MapSymbolListener& listener)
    : NodeKey(key), Listener(listener) {
    setAcceptHoverEvents(true);
    // The right button is accepted here, but mousePressEvent ignores it, so it never starts a drag
    // while contextMenuEvent still handles it.
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setCursor(Qt::OpenHandCursor);
    // Painted once and then copied: a drag repaints many symbols under the lines it moves.
    setCacheMode(DeviceCoordinateCache);
}

void MapSymbolItem::SetLook(int width, int height, bool roundedBox, const QColor& fill) {
    // prepareGeometryChange must run before Width and Height change, because boundingRect is
    // computed from them.
    if (width != Width || height != Height)
        prepareGeometryChange();
    Width = width;
    Height = height;
    RoundedBox = roundedBox;
    // A fill change asks for a repaint; a size change is already covered by prepareGeometryChange.
    if (Fill != fill) {
        Fill = fill;
        update();
    }
}

QRectF MapSymbolItem::boundingRect() const {
    // One pixel of margin on every side covers the 1 px pen, so a 20x20 symbol reports (-1, -1,
    // 22, 22).
    return QRectF(-1, -1, Width + 2, Height + 2);
}

void MapSymbolItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Fill);
    // The half-pixel inset keeps the 1 px outline inside the item: for width 20 the box runs from
    // 0.5 to 19.5.
    const QRectF box(0.5, 0.5, Width - 1, Height - 1);
    if (RoundedBox)
        painter->drawRoundedRect(box, 6, 6);
    else
        painter->drawEllipse(box);
}

void MapSymbolItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    Listener.SymbolEntered(NodeKey);
}

void MapSymbolItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    Listener.SymbolLeft(NodeKey);
}

void MapSymbolItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Ignoring the event lets other buttons pass on without setting Dragging.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    Dragging = true;
    setCursor(Qt::ClosedHandCursor);
    Listener.DragStarted(NodeKey, event->scenePos());
}

void MapSymbolItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (Dragging)
        Listener.DragMoved(NodeKey, event->scenePos());
}

void MapSymbolItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Releasing another button during a drag does not end the drag.
    if (!Dragging || event->button() != Qt::LeftButton)
        return;
    Dragging = false;
    setCursor(Qt::OpenHandCursor);
    Listener.DragEnded(NodeKey);
}

void MapSymbolItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    Listener.ContextMenuRequested(NodeKey, event->screenPos());
}

MapLabelItem::MapLabelItem(const QColor& background) : Background(background) {
    setAcceptedMouseButtons(Qt::NoButton);
    setCacheMode(DeviceCoordinateCache);
}

void MapLabelItem::SetText(const QString& text, int pointSize) {
    if (text == Text && Font.pointSize() == pointSize)
        return;
    prepareGeometryChange();
    Text = text;
    Font.setPointSize(pointSize);
    const QFontMetricsF metrics(Font);
    // The box is the text's advance plus 6 wide and the line height plus 2 tall; an advance of 40
    // gives a width of 46.
    Box = QRectF(0, 0, metrics.horizontalAdvance(Text) + 6, metrics.height() + 2);
    update();
}

void MapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(Box, Background);
    painter->setFont(Font);
    painter->setPen(Qt::black);
    painter->drawText(Box, Qt::AlignCenter, Text);
}
