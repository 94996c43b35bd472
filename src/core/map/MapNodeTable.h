#pragma once

#include <QHash>
#include <QString>
#include <deque>

// Where each device symbol of the radio map sits, by device address, for the whole program run
// (not per unit): one entry per address ever shown or read from a layout file, in the order the
// addresses were first met. x = 0 means "not placed yet"; the layout then chooses a place.
//
// Entries are never dropped, so a layout file that also holds other units' devices is written back
// with them. The table has no size limit: a position read from a file costs no drawing slot, and
// every device a unit reports gets one.
struct MapNode {
    QString Key; // the device's address text
    int X = 0;
    int Y = 0;
};

class MapNodeTable {
public:
    // The entry of the address, added (unplaced) when there is none.
    MapNode& FindOrAddMapNode(const QString& key);
    MapNode* Find(const QString& key);
    const MapNode* Find(const QString& key) const;
    // Entries never move once added, so a reference to one stays good while others are added.
    const std::deque<MapNode>& Entries() const { return Nodes; }
    qsizetype Count() const { return static_cast<qsizetype>(Nodes.size()); }
    void Clear();

private:
    std::deque<MapNode> Nodes;
    QHash<QString, qsizetype> IndexByKey;
};
