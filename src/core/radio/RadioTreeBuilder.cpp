/*
 * Builds the radio tree as a flat list of lines and orders it for display. BuildRadioTree first
 * indexes the unit's devices by ParentNWK and remembers the first device per NWK. It then walks
 * its own growing line list, appending each child not yet placed under the line of its parent. A
 * second pass gives every line its device, text and offline flag. DisplayOrder turns the Parent
 * indexes back into a depth-first sequence using an explicit stack.
 */
#include "core/radio/RadioTreeBuilder.h"

#include "core/app/DebugLog.h"
#include "core/unit/UnitInfoClass.h"

#include <QHash>
#include <QStringBuilder>
#include <vector>

namespace {
constexpr uint8_t STATUS_OFFLINE = 0x80;
}

QString RadioTreeLineText(const IEEEObjectClass& device) {
    // Built in one allocation: a large network has hundreds of these lines.
    const bool offline = (device.ZigbeeStatus & STATUS_OFFLINE) != 0;
    // A name must have more than one character to be used; otherwise the device's Address heads
    // the line.
    return (device.Name.size() > 1 ? device.Name : device.Address) % QLatin1String(" - ") %
           device.FirmwareVersion % QLatin1String(" (") % NwkText(device.NWK) % QLatin1String(", ") %
           device.RSSIString % QLatin1String(", ") % QString::number(device.Resends) %
           QLatin1String(" Resends)") % (offline ? QLatin1String(" - Offline") : QLatin1String());
}

RadioTree BuildRadioTree(const UnitInfoClass& unit) {
    WriteLog(QStringLiteral("Update ZigbeeTree. Unit total IEEE count: ") +
             QString::number(unit.Devices.size()));
    RadioTree tree;
    QHash<uint16_t, QList<const IEEEObjectClass*>> children;
    QHash<uint16_t, const IEEEObjectClass*> firstByNwk;
    children.reserve(unit.Devices.size());
    firstByNwk.reserve(unit.Devices.size());
    for (const IEEEObjectClass* device : unit.Devices) {
        // Each parent's list keeps unit order, which is why siblings are placed in device-list
        // order.
        children[device->ParentNWK].append(device);
        // With duplicate NWKs only the first device is kept, so every line with that NWK refers to
        // it.
        if (!firstByNwk.contains(device->NWK))
            firstByNwk.insert(device->NWK, device);
    }
    // One flag per possible NWK address: cheaper than hashing every child twice.
    std::vector<bool> placed(0x10000, false);
    // The root line carries NWK 0. Devices with ParentNWK 0 hang under it, and a device that
    // itself claims NWK 0 never gets a line.
    placed[0] = true;
    tree.Lines.reserve(unit.Devices.size() + 1);
    tree.Lines.append(RadioTreeLine{-1, 0, 0, nullptr, QString::fromLatin1(RADIO_TREE_ROOT_TEXT), false});
    // Breadth first: the lines of one level in order, each taking its children in device order,
    // is the order in which repeated passes over the lines would place them.
    for (int line = 0; line < tree.Lines.size(); ++line) {
        // The loop re-reads Lines.size() on every pass, so lines appended here are visited later;
        // that gives the breadth-first order.
        const uint16_t nwk = tree.Lines.at(line).Nwk;
        const int depth = tree.Lines.at(line).Depth;
        const auto found = children.constFind(nwk);
        if (found == children.constEnd())
            continue;
        for (const IEEEObjectClass* child : *found) {
            // Skipping a NWK that already has a line also ends parent loops: a cycle only leads
            // back to placed NWKs, and devices never reached from the root stay out.
            if (placed[child->NWK])
                continue;
            placed[child->NWK] = true;
            RadioTreeLine added;
            added.Parent = line;
            added.Depth = depth + 1;
            added.Nwk = child->NWK;
            tree.Lines.append(added);
            ++tree.DeviceLines;
        }
    }
    // Starts at 1 because the root has no device and keeps its fixed text.
    for (int i = 1; i < tree.Lines.size(); ++i) {
        RadioTreeLine& line = tree.Lines[i];
        line.Device = firstByNwk.value(line.Nwk, nullptr);
        if (line.Device != nullptr) {
            line.Text = RadioTreeLineText(*line.Device);
            line.Offline = (line.Device->ZigbeeStatus & STATUS_OFFLINE) != 0;
        } else {
            line.Text = NwkText(line.Nwk);
        }
    }
    return tree;
}

QList<int> RadioTree::DisplayOrder() const {
    // A parent is always placed before its children, so Parent is always less than the child's own
    // index.
    QList<QList<int>> childLines(Lines.size());
    for (int i = 1; i < Lines.size(); ++i)
        childLines[Lines.at(i).Parent].append(i);
    QList<int> order;
    order.reserve(Lines.size());
    QList<int> stack{0};
    while (!stack.isEmpty()) {
        const int line = stack.takeLast();
        order.append(line);
        const QList<int>& kids = childLines.at(line);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it)
            stack.append(*it);
    }
    return order;
}
