#pragma once

#include <QList>
#include <QString>
#include <cstdint>

class IEEEObjectClass;
class UnitInfoClass;

// The radio tree: the devices under the gateway by their ParentNWK. A device is placed under the
// line of its parent when no line has its NWK yet; the first placement wins, level by level from
// the gateway down and within a level in the order of the lines, children in device-list order.
// A device whose parent chain does not reach the gateway (a loop, a parent nobody has) gets no
// line. Built with one index of children per parent, so 700 devices take no longer per device
// than 100.
struct RadioTreeLine {
    int Parent = -1; // index of the parent line; -1 for the root
    int Depth = 0;   // 0 for the root
    uint16_t Nwk = 0;
    // The device the line refers to: the first device of the unit with the line's NWK (the root
    // refers to none).
    const IEEEObjectClass* Device = nullptr;
    QString Text;
    bool Offline = false; // status bit 0x80
};

struct RadioTree {
    // Root first, then the lines in the order they were placed (every parent before its children).
    QList<RadioTreeLine> Lines;
    int DeviceLines = 0; // the "N items" count

    // Line indexes in display order (each line followed by its children, depth first).
    QList<int> DisplayOrder() const;
};

RadioTree BuildRadioTree(const UnitInfoClass& unit);

// "Hall - Q7 Mini Repeater v1.12 (1A2B, Gateway: ..., 3 Resends)" and " - Offline" for an offline
// device; a name of one character or none is replaced by the address.
QString RadioTreeLineText(const IEEEObjectClass& device);
inline constexpr const char* RADIO_TREE_ROOT_TEXT = "Q7 Gateway";
