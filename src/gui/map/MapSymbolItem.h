#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>

class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;

// What the map window does when the mouse works on a symbol. An empty key is the gateway.
class MapSymbolListener {
public:
    virtual ~MapSymbolListener() = default;
    virtual void SymbolEntered(const QString& key) = 0;
    virtual void SymbolLeft(const QString& key) = 0;
    virtual void DragStarted(const QString& key, const QPointF& scenePos) = 0;
    virtual void DragMoved(const QString& key, const QPointF& scenePos) = 0;
    virtual void DragEnded(const QString& key) = 0;
    virtual void ContextMenuRequested(const QString& key, const QPoint& screenPos) = 0;
};

// One symbol of the radio map: the gateway's tall rounded box, a repeater's box or a device's
// circle, with its hint. Its position is its top-left corner.
class MapSymbolItem : public QGraphicsItem {
public:
    MapSymbolItem(const QString& key, MapSymbolListener& listener);

    const QString& Key() const { return NodeKey; }
    void SetLook(int width, int height, bool roundedBox, const QColor& fill);
    QSizeF Size() const { return QSizeF(Width, Height); }
    // Centre as the lines take it (integer halves, like the layout).
    QPointF Centre() const { return pos() + QPointF(Width / 2, Height / 2); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    QString NodeKey;
    MapSymbolListener& Listener;
    int Width = 20;
    int Height = 20;
    bool RoundedBox = false;
    QColor Fill;
    bool Dragging = false;
};

// A text on a coloured box: a device's label, or the link quality of a neighbor line.
class MapLabelItem : public QGraphicsItem {
public:
    explicit MapLabelItem(const QColor& background);
    void SetText(const QString& text, int pointSize);
    qreal Width() const { return Box.width(); }

    QRectF boundingRect() const override { return Box; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QColor Background;
    QString Text;
    QFont Font;
    QRectF Box;
};
