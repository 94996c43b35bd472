// A wireless network built to stress the tool: hundreds of devices, a deep repeater chain, broken
// parent links, names that break naive CSV writers and parsers, a zone that claims the "all zones"
// id, and neighbor and route tables with every type, relation and status.
#include "sim/SimRadioNetwork.h"

namespace {

QByteArray StressIeee(quint32 serial) {
    QByteArray ieee = QByteArray::fromHex("00124B00");
    for (int shift = 24; shift >= 0; shift -= 8)
        ieee.append(static_cast<char>((serial >> shift) & 0xFF));
    return ieee;
}

SimRadioDevice StressDevice(quint16 pos, quint16 nwk, quint16 parent, quint8 hw) {
    SimRadioDevice d;
    d.Pos = pos;
    d.Ieee = StressIeee(0x00B00000u + pos);
    d.NWK = nwk;
    d.ParentNWK = parent;
    d.HW = hw;
    d.RSSIbase = static_cast<qint8>(-35 - pos % 60);
    d.RSSIdet = static_cast<qint8>(-38 - (pos * 7) % 60);
    d.Battery = static_cast<quint16>(640 + (pos * 37) % 1200);
    d.Power = static_cast<quint16>(hw == 2 || hw == 6 ? 1900 + pos % 150 : 0);
    d.TimeoutTimer = pos % 23 == 0 ? 0 : 10800 - pos;
    d.ZigbeeStatus = static_cast<quint8>(pos % 23 == 0 ? 0x80 : (pos % 11 == 0 ? 0x41 : 0));
    d.Resends = static_cast<quint16>((pos * 13) % 250);
    d.PollTime = 60;
    d.SensorKind = static_cast<quint8>(pos % 4);
    d.SpecVar = {static_cast<quint16>(pos % 40), static_cast<quint16>(0xFF00 | (pos % 9))};
    d.SWHigh = 2;
    d.SWLow = static_cast<quint8>(pos % 20);
    d.SWYear = 21;
    d.SWMonth = 3;
    d.SWDay = 15;
    d.ZoneID = static_cast<quint8>(pos % 6);
    d.InputTypes = {static_cast<quint8>(pos % 18), static_cast<quint8>((pos + 5) % 18)};
    d.AlarmStatus = static_cast<quint8>(pos % 13 == 0 ? 0x01 : 0);
    d.ComErrors = static_cast<quint16>(pos % 5);
    d.Joins = static_cast<quint16>(1 + pos % 3);
    d.ParentList = {0xFFFF, parent, 0, 0};
    d.Name = QStringLiteral("Detector %1").arg(pos);
    return d;
}

} // namespace

SimRadioNetwork SimRadioNetwork::Stress() {
    SimRadioNetwork network;
    quint16 pos = 0;
    // A chain of repeaters 30 deep under the gateway.
    for (int depth = 0; depth < STRESS_CHAIN_DEPTH; ++depth) {
        const quint16 nwk = static_cast<quint16>(0x1000 + depth);
        network.Devices.append(StressDevice(pos++, nwk, depth == 0 ? 0 : static_cast<quint16>(nwk - 1), 2));
    }
    // Two repeaters that name each other as parent: reachable from nowhere.
    network.Devices.append(StressDevice(pos++, 0x2001, 0x2002, 6));
    network.Devices.append(StressDevice(pos++, 0x2002, 0x2001, 6));
    // A device whose parent is no device at all, and a child of it.
    network.Devices.append(StressDevice(pos++, 0x2100, 0x7777, 2));
    network.Devices.append(StressDevice(pos++, 0x2101, 0x2100, 1));
    // Names that hold the CSV separator, a line break and the record's end mark, and the longest.
    const QString hostile[] = {QStringLiteral("Hall;East"),
                               QStringLiteral("Line\nbreak"),
                               QStringLiteral("Quote \"A\""),
                               QString(64, QLatin1Char('N')),
                               QString(),
                               QStringLiteral("Unit\x1F"
                                              "sep")};
    // The rest spread under the gateway and the chain, every hardware kind.
    static const quint8 kinds[] = {1, 2, 3, 4, 5, 6, 7, 0xFF};
    while (network.Devices.size() < STRESS_DEVICES) {
        const int i = static_cast<int>(network.Devices.size());
        const quint16 parent = i % 4 == 0 ? 0 : static_cast<quint16>(0x1000 + i % STRESS_CHAIN_DEPTH);
        SimRadioDevice d = StressDevice(pos++, static_cast<quint16>(0x3000 + i), parent, kinds[i % 8]);
        if (i - 34 < 6 && i >= 34)
            d.Name = hostile[i - 34];
        network.Devices.append(d);
    }
    // Zones, one of them with the id that means "all zones".
    for (quint8 id : {1, 2, 3, 4, 5, 255}) {
        SimZone zone;
        zone.ZoneID = id;
        zone.Name = id == 255 ? QStringLiteral("All?") : QStringLiteral("Zone %1").arg(id);
        zone.AreaID = QString::number(1000 + id);
        zone.Status = static_cast<quint8>(id % 4);
        zone.AlarmOutputReloadTime = static_cast<quint16>(60 * id);
        network.Zones.append(zone);
    }
    // Neighbor and route records of every device type, relation and status, reported by owners
    // 0x0009 and 0x000A (which sort as text the other way round) as well as the gateway.
    const quint16 owners[] = {0x0000, 0x0009, 0x000A};
    for (const quint16 owner : owners) {
        for (int n = 0; n < 12; ++n) {
            SimNeighbor neighbor;
            neighbor.OwnerNWK = owner;
            neighbor.NeighborNWK = n == 0 ? 0 : static_cast<quint16>(0x1000 + n);
            neighbor.Ieee = n == 0 ? QByteArray(8, '\0') : StressIeee(0x00B00000u + n);
            neighbor.rxLqi = static_cast<quint8>(40 + n * 17);
            neighbor.depth = static_cast<quint8>(n == 11 ? 255 : n);
            neighbor.type = static_cast<quint8>((n % 4) | ((n % 4) << 4)); // types 0-3, relations 0-3
            neighbor.age = static_cast<quint8>(n);
            network.Neighbors.append(neighbor);
        }
        for (int r = 0; r < 6; ++r) {
            SimRoute route;
            route.OwnerNWK = owner;
            route.DestNWK = r == 0 ? 0 : static_cast<quint16>(0x3000 + 30 + r);
            route.HopNWK = r % 2 == 0 ? 0 : static_cast<quint16>(0x1000 + r);
            route.status = static_cast<quint8>(r); // RT_INIT ... RT_REPAIR and one unknown
            network.Routes.append(route);
        }
    }
    return network;
}
