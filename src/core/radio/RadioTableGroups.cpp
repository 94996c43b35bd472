/*
 * Turns a unit's stored neighbor and route entries into grouped text rows for the two table views.
 * Owners collects the distinct owner NWKs that pass the filter. NeighborGroups and RouteGroups
 * then build one group per owner, headed by OwnerHeader, with cells in the order of
 * NeighborViewColumns and RouteViewColumns. Node names are looked up in the unit's device list by
 * NWK text, with NWK 0 named as the gateway; the unit is only read.
 */
#include "core/radio/RadioTableGroups.h"

#include "core/radio/RadioTexts.h"
#include "core/unit/UnitInfoClass.h"

#include <QMap>

namespace {

// Owner 0 is the gateway. A known device shows its name with its NWK, and an owner missing from
// the device list shows the bare NWK text.
QString OwnerHeader(const UnitInfoClass& unit, uint16_t owner) {
    if (owner == 0)
        return QStringLiteral("Gateway (0000)");
    if (const IEEEObjectClass* device = unit.FindUnitIEEE(NwkText(owner)))
        return device->Name + QStringLiteral(" (") + NwkText(owner) + QLatin1Char(')');
    return NwkText(owner);
}

// The map is keyed by the owner's decimal text, so an owner reported by many entries still gives a
// single group, and the map's key order sets the group order.
template <typename Entries> QList<uint16_t> Owners(const Entries& entries, int filter) {
    QMap<QString, uint16_t> owners;
    for (const auto* entry : entries)
        if (filter == OWNER_FILTER_ALL || entry->OwnerNWK == filter)
            owners.insert(QString::number(entry->OwnerNWK), entry->OwnerNWK);
    return owners.values();
}

// Callers pass the text for a node absent from the device list: the neighbor view passes a single
// space, the route view an empty string.
QString NodeName(const UnitInfoClass& unit, uint16_t nwk, const QString& unknown) {
    if (nwk == 0)
        return QStringLiteral("Gateway");
    const IEEEObjectClass* device = unit.FindUnitIEEE(NwkText(nwk));
    return device != nullptr ? device->Name : unknown;
}

} // namespace

QStringList NeighborViewColumns() {
    return {QStringLiteral("Name"),     QStringLiteral("NWK"),   QStringLiteral("Mac"),
            QStringLiteral("rxLQI"),    QStringLiteral("Depth"), QStringLiteral("Device Type"),
            QStringLiteral("Relation"), QStringLiteral("Age"),   QStringLiteral("Received")};
}

QStringList RouteViewColumns() {
    return {QStringLiteral("DestName"), QStringLiteral("DestNWK"), QStringLiteral("HopName"),
            QStringLiteral("HopNWK"), QStringLiteral("Status")};
}

QString NeighborDeviceTypeText(uint8_t type) {
    // Only the low two bits count, and both 2 and 3 read as End Device; type 0x12 is an End
    // Device.
    switch (type & 0x03) {
    case 0:
        return QStringLiteral("Gateway");
    case 1:
        return QStringLiteral("Router");
    default:
        return QStringLiteral("End Device");
    }
}

QString NeighborRelationText(uint8_t type) {
    // The high nibble is the relation: type 0x12 gives 1, Child, and values 3 to 15 all read as
    // Neighbor.
    switch (type >> 4) {
    case 0:
        return QStringLiteral("Parent");
    case 1:
        return QStringLiteral("Child");
    case 2:
        return QStringLiteral("Sibling");
    default:
        return QStringLiteral("Neighbor");
    }
}

QList<RadioTableGroup> NeighborGroups(const UnitInfoClass& unit, bool hideEndDevices, int ownerFilter) {
    QList<RadioTableGroup> groups;
    // Each owner rescans the whole list. A group is appended even when filtering left it without
    // rows, so its header still shows.
    for (const uint16_t owner : Owners(unit.Neighbors, ownerFilter)) {
        RadioTableGroup group{owner, OwnerHeader(unit, owner), {}};
        for (const NeighborObjectClass* n : unit.Neighbors) {
            if (n->OwnerNWK != owner || (hideEndDevices && (n->type & 0x03) == 2))
                continue;
            // Depth 255 shows as a blank cell; the cell order must match NeighborViewColumns.
            group.Rows.append({NodeName(unit, n->NeighborNWK, QStringLiteral(" ")), NwkText(n->NeighborNWK),
                               n->extID, QString::number(n->rxLqi),
                               n->depth == 255 ? QStringLiteral(" ") : QString::number(n->depth),
                               NeighborDeviceTypeText(n->type), NeighborRelationText(n->type),
                               QString::number(n->age), n->ReceivedTime});
        }
        groups.append(group);
    }
    return groups;
}

QList<RadioTableGroup> RouteGroups(const UnitInfoClass& unit, bool hideEndDevices, int ownerFilter) {
    QList<RadioTableGroup> groups;
    for (const uint16_t owner : Owners(unit.Routes, ownerFilter)) {
        RadioTableGroup group{owner, OwnerHeader(unit, owner), {}};
        for (const RouteObjectClass* r : unit.Routes) {
            if (r->OwnerNWK != owner)
                continue;
            // Routes to the gateway (DestNWK 0) and to destinations missing from the device list
            // are never hidden.
            if (hideEndDevices && r->DestNWK != 0) {
                const IEEEObjectClass* dest = unit.FindUnitIEEE(NwkText(r->DestNWK));
                if (dest != nullptr && (dest->HW == 1 || dest->HW == 5))
                    continue;
            }
            group.Rows.append({NodeName(unit, r->DestNWK, QString()), NwkText(r->DestNWK),
                               NodeName(unit, r->HopNWK, QString()), NwkText(r->HopNWK),
                               RouteStatusText(r->status)});
        }
        groups.append(group);
    }
    return groups;
}
