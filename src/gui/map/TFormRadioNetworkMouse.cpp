// The map window under the mouse: resting on a node shows its neighbor links, dragging moves a
// symbol with its label and lines, the right button opens the node's commands.
#include "core/unit/UnitInfoClass.h"
#include "gui/map/TFormRadioNetwork.h"

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <algorithm>

namespace {

// Below every symbol, line and label.
constexpr qreal Z_DRAG_PICTURE = -2;

} // namespace

void TFormRadioNetwork::SymbolEntered(const QString& key) {
    if (DragSnapshot != nullptr) // passing over symbols while dragging shows nothing
        return;
    UnitInfoClass* unit = Unit();
    if (unit == nullptr || (unit->Neighbors.isEmpty() && unit->Routes.isEmpty()))
        return;
    uint16_t owner = 0;
    if (!key.isEmpty()) {
        const IEEEObjectClass* device = unit->FindUnitIEEEByAddress(key);
        if (device == nullptr || MapSymbols::IsEndDevice(*device))
            return;
        owner = device->NWK;
    }
    if (ShowNeighbors)
        ShowNeighbors(*unit, MapLayout.HideEndDevices, owner);
    if (ShowRoutes)
        ShowRoutes(*unit, MapLayout.HideEndDevices, owner);
    ClearLinkLines();
    for (const MapLine& line : MapLayout.NeighborLines(*unit, owner))
        AddLine(line, MapLayout.LineThickness + 1, true);
    ShowingLinks = true;
}

void TFormRadioNetwork::SymbolLeft(const QString&) {
    if (ShowingLinks)
        ClearLinkLines();
}

void TFormRadioNetwork::DragStarted(const QString& key, const QPointF& scenePos) {
    const MapSymbolItem* symbol = Symbol(key);
    if (symbol == nullptr)
        return;
    ClearLinkLines();
    DragOffset = symbol->pos() - scenePos;
    BeginDragLayer(key);
}

void TFormRadioNetwork::DragMoved(const QString& key, const QPointF& scenePos) {
    MapSymbolItem* symbol = Symbol(key);
    if (symbol == nullptr)
        return;
    // The symbol follows the cursor but stays inside the drawing area, and x never reaches 0 (which
    // would mean "not placed").
    const QPointF corner = scenePos + DragOffset;
    const int x =
        std::clamp(qRound(corner.x()), 1, std::max(1, MapLayout.Width() - int(symbol->Size().width())));
    const int y =
        std::clamp(qRound(corner.y()), 0, std::max(0, MapLayout.Height() - int(symbol->Size().height())));
    symbol->setPos(x, y);
    if (key.isEmpty()) {
        MapLayout.GatewayX = x;
        MapLayout.GatewayY = y;
    } else {
        MapNode& node = NodeTable.FindOrAddMapNode(key);
        node.X = x;
        node.Y = y;
        if (MapLabelItem* label = Labels.value(key); label != nullptr && label->isVisible())
            label->setPos(x - label->Width() / 2, y - MapSymbols::LABEL_RISE);
    }
    MoveLinesOf(key);
    MarkChanged();
}

void TFormRadioNetwork::DragEnded(const QString&) {
    Redraw();
}

void TFormRadioNetwork::ContextMenuRequested(const QString& key, const QPoint& screenPos) {
    QMenu* menu = ContextMenu(key);
    menu->exec(screenPos);
    menu->deleteLater();
}

void TFormRadioNetwork::BeginDragLayer(const QString& key) {
    EndDragLayer();
    QSet<QGraphicsItem*> moving{Symbol(key)};
    if (MapLabelItem* label = Labels.value(key); label != nullptr && label->isVisible())
        moving.insert(label);
    for (auto it = LinesByKey.constFind(key); it != LinesByKey.cend() && it.key() == key; ++it)
        moving.insert(LineItems.at(*it).Item);
    const QRectF area = MapScene->sceneRect();
    QPixmap snapshot(area.size().toSize());
    for (QGraphicsItem* item : std::as_const(moving))
        item->hide();
    {
        QPainter painter(&snapshot);
        painter.setRenderHint(QPainter::Antialiasing);
        MapScene->render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    }
    for (QGraphicsItem* item : std::as_const(moving))
        item->show();
    // The rest leaves the scene for the drag (the scene looks at every item it holds whenever
    // anything moves) and comes back when it ends.
    const QList<QGraphicsItem*> items = MapScene->items();
    for (QGraphicsItem* item : items) {
        if (!moving.contains(item)) {
            MapScene->removeItem(item);
            DragHidden << item;
        }
    }
    DragSnapshot = MapScene->addPixmap(snapshot);
    DragSnapshot->setPos(area.topLeft());
    DragSnapshot->setZValue(Z_DRAG_PICTURE);
}

void TFormRadioNetwork::EndDragLayer() {
    if (DragSnapshot == nullptr)
        return;
    delete DragSnapshot;
    DragSnapshot = nullptr;
    for (QGraphicsItem* item : std::as_const(DragHidden))
        MapScene->addItem(item);
    DragHidden.clear();
}

void TFormRadioNetwork::MarkChanged() {
    ChangedSinceSaved = true;
    SaveSettings->show();
}

void TFormRadioNetwork::HideSaveButtons() {
    SaveSettings->hide();
    ReloadSettings->hide();
}
