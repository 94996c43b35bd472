#pragma once

#include "core/map/MapNodeTable.h"
#include "core/map/MapSymbols.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

class IEEEObjectClass;
class UnitInfoClass;

// One device symbol as the layout placed it.
struct MapSymbol {
    int Device = -1; // index in the unit's device list
    QString Key;     // the device's address, its node-table key
    int X = 0;       // top-left corner in drawing-area pixels
    int Y = 0;
    int Size = MapSymbols::DEVICE_SIZE;
    bool RoundedBox = false;
    MapColor Fill;
    QString Label;          // empty: no label
    bool Uncertain = false; // no parent chain leads to it from the gateway
};

// A straight line between two symbols; an empty key is the gateway.
struct MapLine {
    QString FromKey;
    QString ToKey;
    uint16_t TargetNwk = 0;
    QPoint From;
    QPoint To;
    MapColor Color;
    QString Text; // link-quality text of a neighbor line ("" for parent lines)
};

struct MapDrawing {
    QPoint Gateway; // top-left corner of the 30 x 45 gateway box
    QList<MapSymbol> Symbols;
    QList<MapLine> Lines;
    int PlacedCount = 0; // shown as N + " Units"
};

// The radio map without a screen: the window state that decides where things go (drawing area,
// options, gateway position) and the layout of one unit's devices into rows by depth under the
// gateway, with their parent lines and neighbor lines. The map window draws what this returns; the
// command line prints it.
class RadioNetworkLayout {
public:
    static constexpr int DEFAULT_FONT_SIZE = 8;
    static constexpr int DEFAULT_LINE_THICKNESS = 2;
    static constexpr int MIN_FONT_SIZE = 6;
    static constexpr int MAX_FONT_SIZE = 72;
    static constexpr int MIN_LINE_THICKNESS = 1;
    static constexpr int MAX_LINE_THICKNESS = 20;
    // Height of the window's control row below the drawing area (the window height is the drawing
    // area plus this), so the command line lays out exactly as the window does.
    static constexpr int CONTROL_ROW_HEIGHT = 64;

    explicit RadioNetworkLayout(MapNodeTable& nodes) : Nodes(nodes) {}

    // Drawing area W x H; never below 1 x 1, so percentages can always be computed.
    void SetArea(int width, int height);
    int Width() const { return W; }
    int Height() const { return H; }
    int WindowHeight() const { return H + CONTROL_ROW_HEIGHT; }

    MapLabelOptions Labels;
    bool HideEndDevices = false;
    int FontSize = DEFAULT_FONT_SIZE;
    int LineThickness = DEFAULT_LINE_THICKNESS;
    void SetFontSize(qint64 size);
    void SetLineThickness(qint64 thickness);
    // Gateway box position; (0, 0) = not placed yet.
    int GatewayX = 0;
    int GatewayY = 0;
    // The background image's path as the technician chose it (or the file held it).
    QString Background;

    MapNodeTable& NodeTable() { return Nodes; }
    const MapNodeTable& NodeTable() const { return Nodes; }

    // A node for every device of the unit, logged.
    void CreateNetwork(const UnitInfoClass& unit);
    // Places the devices (remembering every new place in the node table) and draws the parent
    // lines between the places.
    MapDrawing Redraw(const UnitInfoClass& unit);
    // The neighbor lines of the gateway (owner 0) or of a repeater to its own neighbors, labelled
    // with their link quality.
    QList<MapLine> NeighborLines(const UnitInfoClass& unit, uint16_t ownerNwk) const;
    // Forgets the gateway's place and the places of the unit's devices.
    void ResetCoordinates(const UnitInfoClass& unit);

    // Centre of the gateway box or of a device's symbol at its node's place.
    QPoint GatewayCentre() const;
    QPoint SymbolCentre(const IEEEObjectClass& device) const;
    // The end point of a line to a target NWK (0 = gateway); false when no device has that NWK.
    bool TargetCentre(const UnitInfoClass& unit, uint16_t target, QPoint& centre, QString& key) const;

private:
    struct Run;
    void LayoutBranch(Run& run, int parent);
    void PlaceUncertain(Run& run);
    void PlaceSymbol(Run& run, int index, int x, int y, bool uncertain, const char* logStart);
    void DrawParentLines(Run& run) const;

    MapNodeTable& Nodes;
    int W = 1000;
    int H = 700;
};
