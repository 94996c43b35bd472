#include "core/radio/RadioTreeBuilder.h"

#include "core/app/DebugLog.h"
#include "core/unit/UnitInfoClass.h"

#include <QHash>
#include <QSet>

namespace {
constexpr uint8_t STATUS_OFFLINE = 0x80;
}

QString RadioTreeLineText(const IEEEObjectClass& device) {
    QString text = device.Name.size() > 1 ? device.Name : device.Address;
    text += QStringLiteral(" - ") + device.FirmwareVersion + QStringLiteral(" (") + NwkText(device.NWK) +
            QStringLiteral(", ") + device.RSSIString + QStringLiteral(", ") +
            QString::number(device.Resends) + QStringLiteral(" Resends)");
    if (device.ZigbeeStatus & STATUS_OFFLINE)
        text += QStringLiteral(" - Offline");
    return text;
}

RadioTree BuildRadioTree(const UnitInfoClass& unit) {
    WriteLog(QStringLiteral("Update ZigbeeTree. Unit total IEEE count: ") +
             QString::number(unit.Devices.size()));
    RadioTree tree;
    QHash<uint16_t, QList<const IEEEObjectClass*>> children;
    QHash<uint16_t, const IEEEObjectClass*> firstByNwk;
    for (const IEEEObjectClass* device : unit.Devices) {
        children[device->ParentNWK].append(device);
        if (!firstByNwk.contains(device->NWK))
            firstByNwk.insert(device->NWK, device);
    }
    QSet<uint16_t> placed{0};
    tree.Lines.append(RadioTreeLine{-1, 0, 0, nullptr, QString::fromLatin1(RADIO_TREE_ROOT_TEXT), false});
    // Breadth first: the lines of one level in order, each taking its children in device order,
    // is the order in which repeated passes over the lines would place them.
    for (int line = 0; line < tree.Lines.size(); ++line) {
        const uint16_t nwk = tree.Lines.at(line).Nwk;
        const int depth = tree.Lines.at(line).Depth;
        const auto found = children.constFind(nwk);
        if (found == children.constEnd())
            continue;
        for (const IEEEObjectClass* child : *found) {
            if (placed.contains(child->NWK))
                continue;
            placed.insert(child->NWK);
            RadioTreeLine added;
            added.Parent = line;
            added.Depth = depth + 1;
            added.Nwk = child->NWK;
            tree.Lines.append(added);
            ++tree.DeviceLines;
        }
    }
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
