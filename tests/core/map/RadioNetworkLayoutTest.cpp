/*
 * Checks where the radio network layout puts a unit's devices and what it draws for them. Each
 * test fills a UnitInfoClass through AddMapDevice with an NWK, a parent NWK, a hardware code and
 * sometimes a parent list. It then gives the layout a MapNodeTable and an area with SetArea, and
 * only after that calls Redraw, which returns the symbols, lines and placed count checked here.
 * Positions are written into the node table, so a second Redraw with the same table finds them
 * again. At() finds a symbol by the NWK of its device, and the expected coordinates are worked out
 * from an area of 1000 by 700.
 */
#include "core/map/RadioNetworkLayout.h"

#include "MapTestNetwork.h"
#include "support/TempHome.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Hardware codes handed to AddMapDevice. Code 6 also lands on the repeater side, while codes 3 and
// 5 land on the detector side in the test of hidden end devices.
constexpr uint8_t REPEATER = 2;
constexpr uint8_t DETECTOR = 1;

struct Placed {
    int X;
    int Y;
};

// Linear search over the drawn symbols. A missing NWK records a test failure and returns -1, -1,
// so the expectation using it fails too.
Placed At(const MapDrawing& drawing, const UnitInfoClass& unit, uint16_t nwk) {
    for (const MapSymbol& symbol : drawing.Symbols)
        if (unit.Devices.at(symbol.Device)->NWK == nwk)
            return {symbol.X, symbol.Y};
    ADD_FAILURE() << "NWK " << nwk << " not placed";
    return {-1, -1};
}

TEST(RadioNetworkLayoutTest, SpreadsRepeatersLeftAndDetectorsRightOneRowPerDepth) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddMapDevice(unit, 0x11, 0, DETECTOR);
    AddMapDevice(unit, 0x21, 0, REPEATER);
    AddMapDevice(unit, 0x12, 0, DETECTOR);
    // Hardware 6 is spread with the repeaters. That makes R = 2, so the left half of 500 is cut
    // into steps of 500 / 3 = 166, giving 166 and 332.
    AddMapDevice(unit, 0x22, 0, 6);
    AddMapDevice(unit, 0x13, 0, DETECTOR);
    // A detector under the repeater 0x21, one depth further down, so it gets the second row and is
    // not counted among the three first-row detectors.
    AddMapDevice(unit, 0x31, 0x21, DETECTOR);
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    const MapDrawing drawing = layout.Redraw(unit);

    // The gateway sits at the middle of the width, 1000 / 2, on the top row. Depth 1 follows at Y
    // 60 and depth 2 at Y 120.
    EXPECT_EQ(layout.GatewayX, 500);
    EXPECT_EQ(layout.GatewayY, 5);
    EXPECT_EQ(At(drawing, unit, 0x21).X, 166);
    EXPECT_EQ(At(drawing, unit, 0x22).X, 332);
    // Detectors are placed from the right edge in the order they were added, in steps of 500 / (3
    // + 1) = 125: 1000 - 125 = 875, then 750 and 625.
    EXPECT_EQ(At(drawing, unit, 0x11).X, 875);
    EXPECT_EQ(At(drawing, unit, 0x12).X, 750);
    EXPECT_EQ(At(drawing, unit, 0x13).X, 625);
    for (const uint16_t nwk : {0x11, 0x12, 0x13, 0x21, 0x22})
        EXPECT_EQ(At(drawing, unit, nwk).Y, 60);
    EXPECT_EQ(At(drawing, unit, 0x31).Y, 120);
    EXPECT_EQ(drawing.PlacedCount, 6);
    // The places stay: a second redraw keeps them and the symbol of hardware 6 is a rounded box.
    const MapDrawing again = layout.Redraw(unit);
    EXPECT_EQ(At(again, unit, 0x21).X, 166);
    // The layout stores positions in the table it was given, and the first device, 0x11, keeps its
    // X of 875 there.
    EXPECT_EQ(nodes.Find(unit.Devices.at(0)->Address)->X, 875);
    for (const MapSymbol& symbol : again.Symbols) {
        const IEEEObjectClass& device = *unit.Devices.at(symbol.Device);
        EXPECT_EQ(symbol.RoundedBox, device.HW == 6);
        // Symbols of hardware 2 and 6 have size 30, all others size 20.
        EXPECT_EQ(symbol.Size, device.HW == 2 || device.HW == 6 ? 30 : 20);
    }
}

TEST(RadioNetworkLayoutTest, DetectorsAloneShareTheWholeWidth) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    for (uint16_t nwk = 1; nwk <= 4; ++nwk)
        AddMapDevice(unit, nwk, 0, DETECTOR);
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    const MapDrawing drawing = layout.Redraw(unit);
    // With no repeaters the whole width of 1000 is cut into D + 1 = 5 steps of 200, counted from
    // the right edge: 800, 600, 400, 200.
    EXPECT_EQ(At(drawing, unit, 1).X, 800);
    EXPECT_EQ(At(drawing, unit, 2).X, 600);
    EXPECT_EQ(At(drawing, unit, 3).X, 400);
    EXPECT_EQ(At(drawing, unit, 4).X, 200);
}

TEST(RadioNetworkLayoutTest, ParentListNamesTheGatewayAndDrawsOneLinePerEntry) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddMapDevice(unit, 0x40, 0, REPEATER);
    // The parent list names 0xFFFF, which is drawn as a line to NWK 0, the gateway, followed by a
    // line to the repeater 0x40.
    AddMapDevice(unit, 0x41, 0x40, DETECTOR, {0xFFFF, 0x40});
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    const MapDrawing drawing = layout.Redraw(unit);
    // A child of the gateway too; the repeater comes first in the list, so it is placed under it.
    EXPECT_EQ(At(drawing, unit, 0x41).Y, 120);
    QList<uint16_t> targets;
    for (const MapLine& line : drawing.Lines)
        if (line.FromKey == unit.Devices.at(1)->Address)
            targets << line.TargetNwk;
    EXPECT_EQ(targets, (QList<uint16_t>{0, 0x40}));
    // The second line of the drawing is expected to be the detector's line to the gateway.
    const MapLine& toGateway = drawing.Lines.at(1);
    // Gateway lines end at the gateway position shifted by 15 and 22, and start at the detector's
    // symbol shifted by half its size of 20.
    EXPECT_EQ(toGateway.To, QPoint(500 + 15, 5 + 22));
    EXPECT_EQ(toGateway.From, QPoint(At(drawing, unit, 0x41).X + 10, At(drawing, unit, 0x41).Y + 10));
}

TEST(RadioNetworkLayoutTest, HiddenEndDevicesStillCountForTheSpacing) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddMapDevice(unit, 1, 0, REPEATER);
    AddMapDevice(unit, 2, 0, 5);
    AddMapDevice(unit, 3, 0, 3);
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    layout.HideEndDevices = true;
    // HideEndDevices is set before Redraw. The hardware 5 device is then left out of the symbols
    // but still counted for the spacing.
    const MapDrawing drawing = layout.Redraw(unit);
    EXPECT_EQ(drawing.Symbols.size(), 2);
    EXPECT_EQ(At(drawing, unit, 1).X, 250); // W / 2 / (R + 1): the hidden detector still counts in E
    // The detector half is cut by E + 1 = 3, and device 3 is expected at 1000 - 500 / 3 = 834.
    EXPECT_EQ(At(drawing, unit, 3).X, 1000 - 500 / 3);
    for (const MapLine& line : drawing.Lines)
        EXPECT_NE(line.FromKey, unit.Devices.at(1)->Address);
}

// Networks a unit may really report; each device is placed exactly once and the layout ends.
TEST(RadioNetworkLayoutTest, HostileNetworksShowEveryDeviceOnce) {
    // Each case builds one network into an empty unit. A plain function pointer is enough because
    // the lambdas capture nothing.
    struct Case {
        const char* Name;
        void (*Build)(UnitInfoClass&);
    };
    const Case cases[] = {
        {"parent loop",
         [](UnitInfoClass& u) {
             // Two repeaters name each other as parent, and the second also lists both in its
             // parent list, so no chain from them reaches the gateway.
             AddMapDevice(u, 0x10, 0x11, REPEATER);
             AddMapDevice(u, 0x11, 0x10, REPEATER, {0x10, 0x11});
         }},
        {"dangling parent",
         [](UnitInfoClass& u) {
             // The parent NWK matches no device.
             AddMapDevice(u, 0x10, 0x7777, DETECTOR);
             AddMapDevice(u, 0x11, 0, DETECTOR);
         }},
        {"NWK 0 device",
         [](UnitInfoClass& u) {
             // A device whose NWK equals the gateway's 0.
             AddMapDevice(u, 0, 0, REPEATER);
             AddMapDevice(u, 0x12, 0, DETECTOR);
         }},
        {"30-deep chain",
         [](UnitInfoClass& u) {
             // Each repeater hangs under the one before it, down to depth 30.
             for (uint16_t i = 1; i <= 30; ++i)
                 AddMapDevice(u, i, i - 1, REPEATER);
         }},
        {"701 devices",
         [](UnitInfoClass& u) {
             // Every multiple of 7 hangs under the gateway, and the six NWKs after it hang under
             // that multiple (1 to 6 under NWK 0). Every third NWK is a repeater.
             for (uint16_t i = 1; i <= 701; ++i)
                 AddMapDevice(u, i, i % 7 == 0 ? 0 : static_cast<uint16_t>(i - i % 7),
                              i % 3 == 0 ? REPEATER : DETECTOR);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
        c.Build(unit);
        MapNodeTable nodes;
        RadioNetworkLayout layout(nodes);
        layout.SetArea(1000, 700);
        const MapDrawing drawing = layout.Redraw(unit);
        QSet<int> placed;
        for (const MapSymbol& symbol : drawing.Symbols) {
            placed.insert(symbol.Device);
            // Symbols must stay inside the area: X above 0 and at most 1000 - 30, 30 being the
            // largest symbol size, and Y at least 70 above the window's bottom.
            EXPECT_GT(symbol.X, 0);
            EXPECT_LE(symbol.X, 1000 - 30);
            EXPECT_LE(symbol.Y, layout.WindowHeight() - 70);
        }
        // Distinct device indices equal to the device count, together with the symbol count, mean
        // every device was drawn exactly once.
        EXPECT_EQ(placed.size(), unit.Devices.size());
        EXPECT_EQ(drawing.Symbols.size(), unit.Devices.size());
        EXPECT_EQ(drawing.PlacedCount, unit.Devices.size());
    }
}

TEST(RadioNetworkLayoutTest, LogsTheLayoutAndTheDevicesNoParentReaches) {
    LogCapture log;
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddMapDevice(unit, 0x10, 0, REPEATER);
    AddMapDevice(unit, 0x20, 0x5555, DETECTOR);
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    // CreateNetwork is called before Redraw and writes the layout summary checked below.
    layout.CreateNetwork(unit);
    const MapDrawing drawing = layout.Redraw(unit);
    EXPECT_TRUE(log.contains(QStringLiteral("CreateNetwork()")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("TotalUnitCount: 1. Repeaters: 1. Detectors: 0. DegreesApart: 360. CurrentNWK: 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("End of repeater: 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Draw all uncertain units")));
    EXPECT_TRUE(log.contains(QStringLiteral("No target found. NWK: 0x5555")));
    // The orphan: u counts 2 for an unplaced device, T = 1 -> x = 500 * 2 clamped to W - 80.
    EXPECT_EQ(At(drawing, unit, 0x20).X, 920);
    EXPECT_EQ(At(drawing, unit, 0x20).Y, layout.WindowHeight() - 150);
    // The orphan is drawn after the placed devices and marked uncertain.
    EXPECT_TRUE(drawing.Symbols.last().Uncertain);
}

TEST(RadioNetworkLayoutTest, NeighborLinesOfTheHoveredNodeCarryTheirLinkQuality) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddMapDevice(unit, 0x10, 0, REPEATER);
    AddMapDevice(unit, 0x11, 0x10, 5);
    // Neighbor entries of 0x10 are the gateway, its child 0x11, and an NWK no device has, which
    // yields no line.
    unit.FindOrAddNeighbor(0x10, 0)->rxLqi = 200;
    unit.FindOrAddNeighbor(0x10, 0x11)->rxLqi = 90;
    unit.FindOrAddNeighbor(0x10, 0x99)->rxLqi = 10; // nobody has that NWK
    // The gateway's own table lists 0x10.
    unit.FindOrAddNeighbor(0, 0x10)->rxLqi = 180;
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(1000, 700);
    layout.Redraw(unit);
    QList<MapLine> lines = layout.NeighborLines(unit, 0x10);
    ASSERT_EQ(lines.size(), 2);
    // The gateway line comes first, carries its link quality as text and ends at the gateway
    // centre.
    EXPECT_EQ(lines.at(0).Text, QStringLiteral("200 LQI"));
    EXPECT_EQ(lines.at(0).To, layout.GatewayCentre());
    EXPECT_EQ(lines.at(1).ToKey, unit.Devices.at(1)->Address);
    layout.HideEndDevices = true;
    // With end devices hidden, the line to the hardware 5 child 0x11 is dropped.
    lines = layout.NeighborLines(unit, 0x10);
    ASSERT_EQ(lines.size(), 1);
    lines = layout.NeighborLines(unit, 0);
    ASSERT_EQ(lines.size(), 1);
    // A line from the gateway carries an empty FromKey.
    EXPECT_TRUE(lines.at(0).FromKey.isEmpty());
    EXPECT_EQ(lines.at(0).Text, QStringLiteral("180 LQI"));
}

TEST(RadioNetworkLayoutTest, SymbolLooksFollowSignalStateAndOptions) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    IEEEObjectClass& d = AddMapDevice(unit, 0x1A2B, 0, DETECTOR);
    d.Resends = 7;
    d.ComErrors = 3;
    d.Joins = 2;
    d.Name = QStringLiteral("Hall");
    d.RSSIdet = 0;
    // An RSSIdet of 0 alone gives WEAK. Once TimeoutTimer is 0 as well, OFFLINE takes over.
    EXPECT_EQ(MapSymbols::FillColor(d), MapColors::WEAK);
    d.TimeoutTimer = 0;
    EXPECT_EQ(MapSymbols::FillColor(d), MapColors::OFFLINE);
    MapLabelOptions options;
    // Default label options show nothing.
    EXPECT_EQ(MapSymbols::LabelText(d, options), QString());
    options = {true, true, true, true};
    // All four options give the name, signal, resends and faults, joined by a full stop and a
    // space.
    EXPECT_EQ(MapSymbols::LabelText(d, options), QStringLiteral("Hall. 0%. 7. 3"));
    d.Name.clear();
    options = {true, false, false, false};
    // Without a name, the first option alone gives the address and the NWK in upper-case hex.
    EXPECT_EQ(MapSymbols::LabelText(d, options), d.Address + QStringLiteral(" / 1A2B"));
    EXPECT_EQ(MapSymbols::HintText(d),
              QStringLiteral("Name: \nNWK: 1A2B\nSignal: 0%\nResends: 7\nFaults: 3\nJoins: 2"));
}

} // namespace
