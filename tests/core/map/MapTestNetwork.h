/*
 * Builds small in-memory radio networks for the map tests: each call adds a device to a unit with
 * the given NWK, parent and hardware values, a fixed timeout and signal level, and optional
 * parent-list entries.
 */
#pragma once

#include "core/unit/IEEEObjectClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

// Small radio networks for the map tests: a device by NWK, parent and hardware.
inline IEEEObjectClass& AddMapDevice(UnitInfoClass& unit, uint16_t nwk, uint16_t parent, uint8_t hw,
                                     std::initializer_list<uint16_t> parentList = {}) {
    // The address comes from the device count plus one, as 8 hex digits: the first device gets
    // 00124B0000000001 and the second 00124B0000000002.
    IEEEObjectClass& device = *unit.FindOrAddDevice(
        QStringLiteral("00124B00%1").arg(unit.Devices.size() + 1, 8, 16, QLatin1Char('0')).toUpper());
    device.NWK = nwk;
    device.ParentNWK = parent;
    device.HW = hw;
    device.TimeoutTimer = 100;
    device.RSSIdet = -60;
    int slot = 0;
    for (const uint16_t entry : parentList)
        device.ParentList[slot++] = entry;
    return device;
}
