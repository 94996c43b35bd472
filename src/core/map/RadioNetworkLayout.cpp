/*
 * Lays out one unit's devices on the radio map and produces the symbols and lines to draw. Redraw
 * indexes the devices into a Run (children per parent NWK, first index per NWK, one node table
 * entry each). It then walks the tree from the gateway with LayoutBranch, places whatever the walk
 * missed with PlaceUncertain, and adds parent lines. Every placed position is written back to the
 * node table, so the next redraw and the layout file reuse it. NeighborLines and the centre
 * helpers work from those stored positions instead of a Run, and ResetCoordinates clears the
 * unit's positions so the next Redraw chooses them again.
 */
#include "core/map/RadioNetworkLayout.h"

#include "core/app/DebugLog.h"
#include "core/unit/IEEEObjectClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QStringList>
#include <algorithm>

namespace {

// A device with NWK 0 looks up its children under this key instead of 0, so it does not take the
// gateway's children as its own.
constexpr uint16_t INVALID_PARENT = 0xFFFF;
constexpr int ROW_HEIGHT = 60;

// The parent list names the gateway as 0xFFFF; 0 is an empty slot.
uint16_t ParentEntry(uint16_t entry) {
    return entry == 0xFFFF ? 0 : entry;
}

// The per-symbol and per-line texts are built only while the log is being written.
bool Logging() {
    return DebugLog::instance().countdown() > 0;
}

void LogLine(const MapLine& line) {
    if (!Logging())
        return;
    WriteLog((line.FromKey.isEmpty() ? QStringLiteral("DrawLine. Gateway. Target NWK: ")
                                     : QStringLiteral("DrawLine. NWK: ")) +
             NwkText(line.TargetNwk) + QStringLiteral(". From: ") + QString::number(line.From.x()) +
             QLatin1Char(',') + QString::number(line.From.y()) + QStringLiteral(". To: ") +
             QString::number(line.To.x()) + QLatin1Char(',') + QString::number(line.To.y()));
}

// Symbols are stored by their top-left corner; a repeater (size 30) at 100,60 has its centre at
// 115,75.
QPoint NodeCentre(const MapNode& node, const IEEEObjectClass& device) {
    const int half = MapSymbols::SymbolSize(device) / 2;
    return QPoint(node.X + half, node.Y + half);
}

// Non-empty parent-list slots, untranslated, joined by commas; used only for the log.
QString ParentListText(const IEEEObjectClass& device) {
    QStringList entries;
    for (const uint16_t entry : device.ParentList)
        if (entry != 0)
            entries << NwkText(entry);
    return entries.join(QLatin1Char(','));
}

} // namespace

// What one redraw works with: the unit's devices, who is whose child, and what was placed.
struct RadioNetworkLayout::Run {
    const UnitInfoClass& Unit;
    // Index i here, in Shown and in Node is the same device as unit.Devices[i]; MapSymbol::Device
    // holds that index.
    std::vector<const IEEEObjectClass*> Devices;
    // The devices below each NWK, in list order: by ParentNWK and by every parent-list entry.
    QHash<uint16_t, QList<int>> Children;
    // Maps each NWK to the lowest device index that has it; a duplicated NWK resolves to the first
    // device in the list.
    QHash<uint16_t, int> FirstByNwk;
    // Set by PlaceSymbol. A device is placed at most once per redraw, which also ends the walk at
    // a parent loop.
    std::vector<bool> Shown;
    // Pointers into the node table's deque, which never moves entries, so they stay valid while
    // later devices are added.
    std::vector<MapNode*> Node;
    MapDrawing Drawing;
    // Current tree depth; unplaced devices go on row LinePos * 60 px, and the gateway's children
    // are at depth 1.
    int LinePos = 1;
    // Set to the gateway's child count; spaces the row of leftover devices.
    int GatewayChildren = 0;
};

void RadioNetworkLayout::SetArea(int width, int height) {
    // At least 1, so W and H are never zero, which the divisions by W in the layout rely on.
    W = std::max(1, width);
    H = std::max(1, height);
}

void RadioNetworkLayout::SetFontSize(qint64 size) {
    FontSize = static_cast<int>(std::clamp<qint64>(size, MIN_FONT_SIZE, MAX_FONT_SIZE));
}

void RadioNetworkLayout::SetLineThickness(qint64 thickness) {
    LineThickness = static_cast<int>(std::clamp<qint64>(thickness, MIN_LINE_THICKNESS, MAX_LINE_THICKNESS));
}

void RadioNetworkLayout::CreateNetwork(const UnitInfoClass& unit) {
    WriteLog(QStringLiteral("CreateNetwork()"));
    // Every device gets a node table entry, so Build writes it even before it is placed; existing
    // entries keep their position.
    for (const IEEEObjectClass* device : unit.Devices) {
        Nodes.FindOrAddMapNode(device->Address);
        if (Logging())
            WriteLog(QStringLiteral("IEEE. Type: ") + QString::number(device->HW) +
                     QStringLiteral(". NWK: ") + NwkText(device->NWK) + QStringLiteral(". ParentNWK: ") +
                     NwkText(device->ParentNWK) + QStringLiteral(" (") + ParentListText(*device) +
                     QStringLiteral("). Name: ") + device->Name);
    }
}

MapDrawing RadioNetworkLayout::Redraw(const UnitInfoClass& unit) {
    Run run{unit, {}, {}, {}, {}, {}, {}, 1, 0};
    const qsizetype count = unit.Devices.size();
    run.Devices.reserve(count);
    run.Shown.assign(count, false);
    run.Node.assign(count, nullptr);
    for (qsizetype i = 0; i < count; ++i) {
        const IEEEObjectClass* device = unit.Devices.at(i);
        run.Devices.push_back(device);
        run.Node[i] = &Nodes.FindOrAddMapNode(device->Address);
        // Holds ParentNWK plus every list slot, with duplicates dropped, so a device appears once
        // in each parent's child list; the +1 is for ParentNWK.
        uint16_t parents[IEEEObjectClass::PARENT_LIST_SIZE + 1];
        int parentCount = 0;
        const auto addParent = [&](uint16_t nwk) {
            if (std::find(parents, parents + parentCount, nwk) == parents + parentCount)
                parents[parentCount++] = nwk;
        };
        // ParentNWK is taken as it is, while list slots go through ParentEntry, so a listed 0xFFFF
        // joins the gateway's children.
        addParent(device->ParentNWK);
        for (const uint16_t entry : device->ParentList)
            if (entry != 0)
                addParent(ParentEntry(entry));
        for (int p = 0; p < parentCount; ++p)
            run.Children[parents[p]].append(static_cast<int>(i));
    }
    // Walking backwards makes the earliest index the last insert, so it wins for a shared NWK.
    for (qsizetype i = count - 1; i >= 0; --i)
        run.FirstByNwk.insert(run.Devices[i]->NWK, static_cast<int>(i));

    // The order matters: the tree walk marks devices Shown first, PlaceUncertain handles only the
    // rest, and parent lines need every position already written to the nodes.
    LayoutBranch(run, -1);
    PlaceUncertain(run);
    DrawParentLines(run);
    run.Drawing.Gateway = QPoint(GatewayX, GatewayY);
    return std::move(run.Drawing);
}

void RadioNetworkLayout::LayoutBranch(Run& run, int parent) {
    // A gateway at x 0 counts as unplaced and goes to the top centre of the area.
    if (GatewayX == 0) {
        GatewayX = W / 2;
        GatewayY = 5;
    }
    uint16_t current = 0;
    if (parent >= 0) {
        const IEEEObjectClass& device = *run.Devices[parent];
        current = device.NWK;
        if (device.NWK == 0) {
            WriteLog(QStringLiteral("Invalid NWK: ") + NwkText(device.NWK) + QStringLiteral(". IEEE: ") +
                     device.Address + QStringLiteral(". Name: ") + device.Name);
            current = INVALID_PARENT;
        }
    }
    // The counts below include children that are skipped later (hidden or already shown), so
    // spacing leaves their slots empty.
    const QList<int> children = run.Children.value(current);
    const int total = static_cast<int>(children.size());
    int repeaters = 0;
    for (const int child : children)
        repeaters += MapSymbols::IsRepeater(*run.Devices[child]) ? 1 : 0;
    const int others = total - repeaters;
    if (parent < 0)
        run.GatewayChildren = total;
    // Logged only when there are children, which also keeps 360 / total from dividing by zero.
    if (total > 0)
        WriteLog(QStringLiteral("TotalUnitCount: ") + QString::number(total) +
                 QStringLiteral(". Repeaters: ") + QString::number(repeaters) +
                 QStringLiteral(". Detectors: ") + QString::number(others) +
                 QStringLiteral(". DegreesApart: ") + QString::number(360 / total) +
                 QStringLiteral(". CurrentNWK: ") + QString::number(current));

    int r = 0;
    int e = 0;
    for (const int child : children) {
        const IEEEObjectClass& device = *run.Devices[child];
        // A child already shown under an earlier parent keeps that place and is not walked again
        // here.
        if ((HideEndDevices && MapSymbols::IsEndDevice(device)) || run.Shown[child])
            continue;
        const MapNode& node = *run.Node[child];
        int x = node.X;
        int y = node.Y;
        // Unplaced repeaters spread left to right over the left half (the whole width when there
        // are no others), and other devices right to left from the right edge over the right half.
        // With W 800, 3 repeaters and 2 others, repeaters land at 100, 200 and 300, and the others
        // at 800 - 133 = 667 and 534. At the gateway's level y is 60.
        if (x == 0) {
            if (MapSymbols::IsRepeater(device)) {
                const int w = others > 0 ? W / 2 : W;
                ++r;
                x = (w / (repeaters + 1)) * r;
            } else {
                const int w = repeaters > 0 ? W / 2 : W;
                ++e;
                x = W - (w / (others + 1)) * e;
            }
            y = run.LinePos * ROW_HEIGHT;
        }
        // These limits also apply to stored positions, and what is placed is written back, so a
        // node saved outside a smaller window is pulled in for good.
        if (x > W - 30)
            x = W - 30;
        if (y > WindowHeight() - 70)
            y = WindowHeight() - 90;
        PlaceSymbol(run, child, x, y, false, "Circle. LinePos: ");
        ++run.LinePos;
        // Only devices with an NWK have their children walked; LinePos rises for the branch and
        // drops after it, so siblings share a row.
        if (device.NWK != 0)
            LayoutBranch(run, child);
        --run.LinePos;
    }
    if (total > 0)
        WriteLog(QStringLiteral("End of repeater: ") + QString::number(current));
}

// Devices no parent chain leads to from the gateway (a parent that is not there, a loop) still get
// a place, in a row near the bottom.
void RadioNetworkLayout::PlaceUncertain(Run& run) {
    WriteLog(QStringLiteral("Draw all uncertain units"));
    int u = 0;
    for (size_t i = 0; i < run.Devices.size(); ++i) {
        const IEEEObjectClass& device = *run.Devices[i];
        if ((HideEndDevices && MapSymbols::IsEndDevice(device)) || run.Shown[i])
            continue;
        ++u;
        int x = run.Node[i]->X;
        int y = run.Node[i]->Y;
        // Unplaced leftovers go on a row 150 px above the window bottom, spaced by the gateway's
        // child count.
        if (x == 0) {
            ++u;
            x = (W / (run.GatewayChildren + 1)) * u;
            y = WindowHeight() - 150;
        }
        // A tighter right limit than in the tree walk.
        if (x > W - 60)
            x = W - 80;
        if (y > WindowHeight() - 70)
            y = WindowHeight() - 90;
        // Marked uncertain so the drawing can show these apart from tree-placed symbols.
        PlaceSymbol(run, static_cast<int>(i), x, y, true, "Circle: LinePos: ");
    }
}

void RadioNetworkLayout::PlaceSymbol(Run& run, int index, int x, int y, bool uncertain,
                                     const char* logStart) {
    const IEEEObjectClass& device = *run.Devices[index];
    MapNode& node = *run.Node[index];
    MapSymbol symbol;
    symbol.Device = index;
    symbol.Key = node.Key;
    symbol.X = x;
    symbol.Y = y;
    symbol.Size = MapSymbols::SymbolSize(device);
    symbol.RoundedBox = MapSymbols::IsRoundedBox(device);
    symbol.Fill = MapSymbols::FillColor(device);
    // Uses the label options as set at this redraw; an empty text means no label.
    symbol.Label = MapSymbols::LabelText(device, Labels);
    symbol.Uncertain = uncertain;
    if (Logging())
        WriteLog(QLatin1String(logStart) + QString::number(run.LinePos) + QStringLiteral(". X/Y: ") +
                 QString::number(x) + QStringLiteral(", ") + QString::number(y) +
                 QStringLiteral(". DrawCount: ") + QString::number(run.Drawing.PlacedCount) +
                 QStringLiteral(". NWK: ") + NwkText(device.NWK) + QStringLiteral(". ParentNWK: ") +
                 NwkText(device.ParentNWK) + QStringLiteral(". ScaleWidth: ") + QString::number(W) +
                 QStringLiteral(". ScaleHeight: ") + QString::number(WindowHeight()));
    run.Drawing.Symbols.append(symbol);
    run.Shown[index] = true;
    ++run.Drawing.PlacedCount;
    // Writing back fixes the place: the next Redraw and Build use it, and only ResetCoordinates
    // clears it.
    node.X = x;
    node.Y = y;
}

void RadioNetworkLayout::DrawParentLines(Run& run) const {
    for (size_t i = 0; i < run.Devices.size(); ++i) {
        const IEEEObjectClass& device = *run.Devices[i];
        // Hidden end devices draw no lines of their own, though lines from other devices may still
        // end at them.
        if (HideEndDevices && MapSymbols::IsEndDevice(device))
            continue;
        MapLine line;
        line.FromKey = device.Address;
        line.From = NodeCentre(*run.Node[i], device);
        line.Color = MapSymbols::ParentLineColor(device);
        // The lambda reuses one line, so every line of a device shares its start and colour; only
        // the target fields change.
        const auto drawTo = [&](uint16_t target) {
            line.TargetNwk = target;
            if (target == 0) {
                line.To = GatewayCentre();
                line.ToKey.clear();
            } else if (const auto found = run.FirstByNwk.constFind(target); found != run.FirstByNwk.cend()) {
                // A target resolves to the first device with that NWK, and its stored node gives
                // the centre.
                line.To = NodeCentre(*run.Node[*found], *run.Devices[*found]);
                line.ToKey = run.Devices[*found]->Address;
            } else {
                WriteLog(QStringLiteral("No target found. NWK: 0x") + NwkText(target));
                return;
            }
            LogLine(line);
            run.Drawing.Lines.append(line);
        };
        // Parent-list slots win; ParentNWK draws only when every slot is 0, and 0 there means the
        // gateway.
        bool listed = false;
        for (const uint16_t entry : device.ParentList) {
            if (entry == 0)
                continue;
            listed = true;
            drawTo(ParentEntry(entry));
        }
        if (!listed)
            drawTo(device.ParentNWK);
    }
    WriteLog(QStringLiteral("Hide all objects"));
}

QList<MapLine> RadioNetworkLayout::NeighborLines(const UnitInfoClass& unit, uint16_t ownerNwk) const {
    QList<MapLine> lines;
    QString fromKey;
    QPoint from = GatewayCentre();
    // Owner 0 is the gateway; an owner not found in the unit, or a hidden end device, yields no
    // lines.
    if (ownerNwk != 0) {
        const IEEEObjectClass* owner = unit.FindUnitIEEE(NwkText(ownerNwk));
        if (owner == nullptr || (HideEndDevices && MapSymbols::IsEndDevice(*owner)))
            return lines;
        fromKey = owner->Address;
        from = SymbolCentre(*owner);
    }
    for (const NeighborObjectClass* neighbor : unit.Neighbors) {
        if (neighbor->OwnerNWK != ownerNwk)
            continue;
        const IEEEObjectClass* target =
            neighbor->NeighborNWK != 0 ? unit.FindUnitIEEE(NwkText(neighbor->NeighborNWK)) : nullptr;
        // A neighbour not found in the unit passes this test; TargetCentre then fails, and the
        // neighbour is logged and skipped.
        if (target != nullptr && HideEndDevices && MapSymbols::IsEndDevice(*target))
            continue;
        MapLine line;
        line.FromKey = fromKey;
        line.From = from;
        line.TargetNwk = neighbor->NeighborNWK;
        line.Color = MapColors::NEIGHBOR_LINE;
        line.Text = QString::number(neighbor->rxLqi) + QStringLiteral(" LQI");
        if (!TargetCentre(unit, neighbor->NeighborNWK, line.To, line.ToKey)) {
            WriteLog(QStringLiteral("No target found. NWK: 0x") + NwkText(neighbor->NeighborNWK));
            continue;
        }
        LogLine(line);
        lines.append(line);
    }
    return lines;
}

void RadioNetworkLayout::ResetCoordinates(const UnitInfoClass& unit) {
    // Gateway 0,0 makes LayoutBranch put it back at the top centre; only this unit's devices are
    // cleared, and other units' stored places stay.
    GatewayX = 0;
    GatewayY = 0;
    for (const IEEEObjectClass* device : unit.Devices) {
        MapNode& node = Nodes.FindOrAddMapNode(device->Address);
        node.X = 0;
        node.Y = 0;
    }
}

QPoint RadioNetworkLayout::GatewayCentre() const {
    return QPoint(GatewayX + MapSymbols::GATEWAY_WIDTH / 2, GatewayY + MapSymbols::GATEWAY_HEIGHT / 2);
}

QPoint RadioNetworkLayout::SymbolCentre(const IEEEObjectClass& device) const {
    // An address with no entry is centred as if its symbol sat at 0,0.
    const MapNode* node = Nodes.Find(device.Address);
    return NodeCentre(node != nullptr ? *node : MapNode{}, device);
}

bool RadioNetworkLayout::TargetCentre(const UnitInfoClass& unit, uint16_t target, QPoint& centre,
                                      QString& key) const {
    if (target == 0) {
        centre = GatewayCentre();
        key.clear();
        return true;
    }
    // Looked up through the unit by its NWK text, so a device not in this unit returns false.
    const IEEEObjectClass* device = unit.FindUnitIEEE(NwkText(target));
    if (device == nullptr)
        return false;
    centre = SymbolCentre(*device);
    key = device->Address;
    return true;
}
