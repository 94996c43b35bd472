/*
 * Holds map nodes in a list and a hash from each node's key to its position in that list, so a
 * node is found by key without a search.
 */
#include "core/map/MapNodeTable.h"

MapNode& MapNodeTable::FindOrAddMapNode(const QString& key) {
    if (const auto found = IndexByKey.constFind(key); found != IndexByKey.cend())
        return Nodes[static_cast<size_t>(*found)];
    // The position is recorded before the append, so with three nodes the new one is stored and
    // indexed as 3.
    IndexByKey.insert(key, static_cast<qsizetype>(Nodes.size()));
    Nodes.push_back(MapNode{key, 0, 0});
    return Nodes.back();
}

MapNode* MapNodeTable::Find(const QString& key) {
    const auto found = IndexByKey.constFind(key);
    return found != IndexByKey.cend() ? &Nodes[static_cast<size_t>(*found)] : nullptr;
}

const MapNode* MapNodeTable::Find(const QString& key) const {
    const auto found = IndexByKey.constFind(key);
    return found != IndexByKey.cend() ? &Nodes.at(static_cast<size_t>(*found)) : nullptr;
}

void MapNodeTable::Clear() {
    // Both are cleared together so no key is left pointing into the emptied list.
    Nodes.clear();
    IndexByKey.clear();
}
