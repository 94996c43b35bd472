#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class UnitInfoClass;

// The neighbor and route views: one group per reporting node (owner), owners ordered by their
// NWK written in decimal and sorted as text (so 10 comes before 9), rows in list order.
struct RadioTableGroup {
    uint16_t Owner = 0;
    QString Header; // "Gateway (0000)", "Hall (1A2B)" or "1A2B"
    QList<QStringList> Rows;
};

// Owner filter -1 takes every owner, any other value only that owner.
inline constexpr int OWNER_FILTER_ALL = -1;

QStringList NeighborViewColumns();
QStringList RouteViewColumns();
// With hideEndDevices, neighbors whose device-type bits are 2 are left out.
QList<RadioTableGroup> NeighborGroups(const UnitInfoClass& unit, bool hideEndDevices, int ownerFilter);
// With hideEndDevices, routes to a known end device (hardware 1 or 5) are left out.
QList<RadioTableGroup> RouteGroups(const UnitInfoClass& unit, bool hideEndDevices, int ownerFilter);

QString NeighborDeviceTypeText(uint8_t type);
QString NeighborRelationText(uint8_t type);
