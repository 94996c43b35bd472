/*
 * Checks the texts and structures behind the radio list views. These are the sort order of list
 * cells, status and type texts, device list rows, signal levels, the parent tree, the neighbor and
 * route tables grouped by owner, and the rows of radio tests. Each test builds a UnitInfoClass in
 * memory, mostly through the AddDevice helper, and reads back what the view functions produce from
 * it. LogCapture checks the log lines that some views write.
 */
#include "core/radio/ListSortOrder.h"
#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/radio/RadioTableGroups.h"
#include "core/radio/RadioTestRows.h"
#include "core/radio/RadioTexts.h"
#include "core/radio/RadioTreeBuilder.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Finds or creates the device by address on the unit, then sets its network address, parent,
// hardware kind and name. The returned pointer belongs to the unit.
IEEEObjectClass* AddDevice(UnitInfoClass& unit, const char* address, uint16_t nwk, uint16_t parent,
                           uint8_t hw, const char* name) {
    IEEEObjectClass* d = unit.FindOrAddDevice(QString::fromLatin1(address));
    d->NWK = nwk;
    d->ParentNWK = parent;
    d->HW = hw;
    d->Name = QString::fromLatin1(name);
    return d;
}

} // namespace

TEST(ListSortOrder, IsAStrictWeakOrder) {
    // The cells mix negative numbers, a zero-padded number, an empty cell and text in different
    // cases.
    const QStringList cells = {QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("1a"),
                               QStringLiteral("B"), QStringLiteral("a"),  QStringLiteral("-3"),
                               QStringLiteral(""),  QStringLiteral("02")};
    // Irreflexive, asymmetric and transitive over every triple.
    for (const QString& a : cells) {
        EXPECT_FALSE(ListSortOrder::Less(a, a, false));
        for (const QString& b : cells) {
            if (ListSortOrder::Less(a, b, false)) {
                EXPECT_FALSE(ListSortOrder::Less(b, a, false)) << a.toStdString() << " " << b.toStdString();
            }
            for (const QString& c : cells) {
                if (ListSortOrder::Less(a, b, false) && ListSortOrder::Less(b, c, false)) {
                    EXPECT_TRUE(ListSortOrder::Less(a, c, false));
                }
            }
        }
    }
    // Numbers sort first by value, then the empty cell, then text without regard to case.
    // stable_sort keeps 2 before 02, since the two compare equal as numbers.
    QStringList sorted = cells;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& x, const QString& y) { return ListSortOrder::Less(x, y, false); });
    EXPECT_EQ(sorted, (QStringList{"-3", "2", "02", "10", "", "1a", "a", "B"}));
    // The first column compares as text without regard to case.
    EXPECT_TRUE(ListSortOrder::Less(QStringLiteral("10"), QStringLiteral("9"), true));
    EXPECT_FALSE(ListSortOrder::Less(QStringLiteral("ab"), QStringLiteral("AB"), true));
}

TEST(RadioListTexts, StatusAndInputTypeTexts) {
    // Codes with a name become text, and a nonzero last argument adds the zone state in brackets.
    // Codes without a name fall back to their decimal value, as 5 and 128 do.
    EXPECT_EQ(TranslateIEEE_Status(0x41, 0x01, 1, 3),
              QStringLiteral("Fire. Battery fault (Zone Alarm Fire)"));
    EXPECT_EQ(TranslateIEEE_Status(0, 0, 1, 0), QStringLiteral("Normal"));
    EXPECT_EQ(TranslateIEEE_Status(5, 0, 3, 0), QStringLiteral("5"));
    EXPECT_EQ(TranslateIEEE_Status(0x13, 0, 6, 2), QStringLiteral("In 1. In 2. Sabotage (Zone Normal)"));
    EXPECT_EQ(TranslateIEEE_Status(0x80, 0x80, 200, 1), QStringLiteral("128 (Zone Normal)"));
    // Type names exist for 1 to 17. Both 0 and 18 give an empty string.
    EXPECT_EQ(Translate_IEEE_Type(1), QStringLiteral("Fire"));
    EXPECT_EQ(Translate_IEEE_Type(17), QStringLiteral("Fire Forced"));
    EXPECT_EQ(Translate_IEEE_Type(0), QString());
    EXPECT_EQ(Translate_IEEE_Type(18), QString());
}

// One device of each hardware kind, cell by cell.
TEST(RadioListTexts, DeviceRowsByHardware) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    ZoneObjectClass* zone = unit.FindOrAddZone(3);
    zone->Name = QStringLiteral("Hall");
    zone->AreaID = QStringLiteral("1");

    IEEEObjectClass* smoke = AddDevice(unit, "00124B0000000001", 0x1A2B, 0, 1, "Kitchen");
    smoke->ZoneID = 3;
    smoke->ZigbeeStatus = 0x41;
    smoke->AlarmStatus = 0x01;
    smoke->RSSIdet = -61;
    smoke->Battery = 1350;
    smoke->TimeoutTimer = 3 * 3600 + 2 * 60 + 1;
    smoke->Resends = 10;
    smoke->ParentList = {0xFFFF, 0x1A2C, 0, 0};
    smoke->FirmwareVersion = QStringLiteral("Q7 Smoke Detector v1.2");
    smoke->FirmwareDate = QStringLiteral("2017-06-05");
    // The row number is padded to three digits and parents are shown in hex. The zone shows as
    // name and area, RSSI -61 as 55%, battery 1350 as 16% and 7.3V, and the 10921-second timeout
    // timer as 03:02:01.
    EXPECT_EQ(
        DeviceListRow(unit, 7, *smoke),
        (QStringList{"007", "00124B0000000001", "1A2B", "0000", "0000, 1A2C", "Kitchen", "Hall (1)",
                     "Fire. Battery fault (Zone Alarm Fire)", " ", " ", "55%", "10", "0", "0",
                     "16% (7.3V / 1350ADC)", "-", "03:02:01", "Q7 Smoke Detector v1.2 - 2017-06-05", ""}));

    IEEEObjectClass* repeater = AddDevice(unit, "00124B0000000002", 0x1A2C, 0, 6, "Mini Rep");
    repeater->ZoneID = 9;
    repeater->Disabled = 1;
    repeater->InputTypes = {6, 2};
    repeater->Power = 2013;
    repeater->Battery = 1773;
    repeater->TimeoutTimer = 0;
    repeater->SpecVariableString = QStringLiteral("In 1: 21C");
    // A zone the unit does not know shows its ID with a download hint. A timeout of 0 shows
    // Offline, and the extra text fills the last cell.
    const QStringList row = DeviceListRow(unit, 123, *repeater);
    EXPECT_EQ(row[0], QStringLiteral("123"));
    EXPECT_EQ(row[6], QStringLiteral("9. Download zones..."));
    EXPECT_EQ(row[7], QStringLiteral("Normal (Zone Normal)"));
    EXPECT_EQ(row[8], QStringLiteral("Yes"));
    EXPECT_EQ(row[9], QStringLiteral("Temperature / Burglary"));
    EXPECT_EQ(row[10], QStringLiteral("0%"));
    EXPECT_EQ(row[14], QStringLiteral("100% (9.5V / 1773ADC)"));
    EXPECT_EQ(row[15], QStringLiteral("11.0V / 2013ADC"));
    EXPECT_EQ(row[16], QStringLiteral("Offline"));
    EXPECT_EQ(row[18], QStringLiteral("In 1: 21C"));

    // Unknown hardware, no zone and a low battery reading: the zone cell is a single space and the
    // battery shows 0%.
    IEEEObjectClass* unknown = AddDevice(unit, "00124B0000000003", 0x0003, 0x7777, 200, "");
    unknown->Battery = 643;
    const QStringList third = DeviceListRow(unit, 2, *unknown);
    EXPECT_EQ(third[6], QStringLiteral(" "));
    EXPECT_EQ(third[14], QStringLiteral("0% (0.0V / 643ADC)"));
    // Every row has exactly one cell per column.
    EXPECT_EQ(third.size(), DeviceListColumns().size());
    EXPECT_EQ(DeviceListColumns().last(), QStringLiteral("Info"));
    EXPECT_EQ(TimeoutText(100 * 3600), QStringLiteral("100:00:00"));

    // Parent 0 is named Gateway and an unknown parent is shown in hex. The parent list hint uses a
    // device's name wherever its NWK matches one.
    EXPECT_EQ(ParentHint(unit, *smoke), QStringLiteral("Parent: Gateway"));
    EXPECT_EQ(ParentHint(unit, *unknown), QStringLiteral("Parent: 7777"));
    EXPECT_EQ(ParentListHint(unit, *smoke), QStringLiteral("Parent list: Gateway, Mini Rep"));
    EXPECT_EQ(ParentListHint(unit, *unknown), QString());
}

TEST(RadioListTexts, SignalLevels) {
    // Below 20 is weak, 20 to 34 is fair, and 35 and up is good. The offline flag overrides the
    // value.
    EXPECT_EQ(SignalLevelOf(19, false), SignalLevel::Weak);
    EXPECT_EQ(SignalLevelOf(20, false), SignalLevel::Fair);
    EXPECT_EQ(SignalLevelOf(34, false), SignalLevel::Fair);
    EXPECT_EQ(SignalLevelOf(35, false), SignalLevel::Good);
    EXPECT_EQ(SignalLevelOf(90, true), SignalLevel::Offline);
    EXPECT_EQ(PercentOfCell(QStringLiteral("68%")), 68);
    EXPECT_TRUE(IsOfflineTimeoutCell(QStringLiteral("00:00:00")));
}

// Only devices reachable from the gateway through parent links get a line. The orphan and its
// child, the two-device loop, the second user of NWK 0002 and the device claiming 0000 are all
// left out, though the log still counts all ten devices.
TEST(RadioTree, FollowsParentsLevelByLevel) {
    LogCapture log;
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddDevice(unit, "0000000000000001", 0x0001, 0x0000, 2, "Rep A");
    AddDevice(unit, "0000000000000002", 0x0002, 0x0001, 1, "X"); // one character: the address is shown
    AddDevice(unit, "0000000000000003", 0x0003, 0x0000, 2, "Rep B");
    AddDevice(unit, "0000000000000004", 0x0004, 0x0003, 1, "Under B");
    AddDevice(unit, "0000000000000005", 0x0005, 0x0009, 1, "Orphan"); // parent nobody has
    AddDevice(unit, "0000000000000006", 0x0006, 0x0005, 1, "Orphan kid");
    AddDevice(unit, "0000000000000007", 0x0007, 0x0008, 1, "Loop 7"); // 7 and 8 point at each other
    AddDevice(unit, "0000000000000008", 0x0008, 0x0007, 1, "Loop 8");
    AddDevice(unit, "0000000000000009", 0x0002, 0x0003, 1, "Same NWK"); // NWK 0002 is already a line
    AddDevice(unit, "000000000000000A", 0x0000, 0x0000, 1, "Gateway NWK");
    // Devices.at(1) is the device named X, and the test expects this 0x80 status to show as
    // Offline on its line.
    unit.Devices.at(1)->ZigbeeStatus = 0x80;

    const RadioTree tree = BuildRadioTree(unit);
    EXPECT_EQ(tree.DeviceLines, 4);
    QStringList shown;
    for (const int i : tree.DisplayOrder())
        shown.append(QString(tree.Lines[i].Depth, QLatin1Char(' ')) + NwkText(tree.Lines[i].Nwk));
    // Lines are stored level by level while DisplayOrder walks depth first. So Lines[3] is 0002,
    // at depth 2, even though it is shown third.
    EXPECT_EQ(shown, (QStringList{"0000", " 0001", "  0002", " 0003", "  0004"}));
    EXPECT_EQ(tree.Lines[0].Text, QStringLiteral("Q7 Gateway"));
    const RadioTreeLine& x = tree.Lines[3];
    EXPECT_EQ(x.Nwk, 0x0002);
    EXPECT_TRUE(x.Offline);
    EXPECT_TRUE(x.Text.startsWith(QLatin1String("0000000000000002 - ")));
    EXPECT_TRUE(x.Text.endsWith(QLatin1String(" Resends) - Offline")));
    EXPECT_TRUE(log.contains(QStringLiteral("Update ZigbeeTree. Unit total IEEE count: 10")));
}

// Neighbor groups are keyed by owner NWK and sorted as text, so 000A comes before Rep 9 (0009). An
// owner that is a known device is headed by its name and NWK, any other owner by bare hex.
TEST(RadioTableGroups, OwnersSortedAsTextAndHideRules) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddDevice(unit, "0000000000000001", 0x0009, 0, 2, "Rep 9");
    AddDevice(unit, "0000000000000002", 0x0021, 0x0009, 5, "Mini");
    NeighborObjectClass* n = unit.FindOrAddNeighbor(0x0009, 0x0000);
    n->depth = 255;
    n->type = 0x00;
    unit.FindOrAddNeighbor(0x000A, 0x0021)->type = 0x12;
    unit.FindOrAddNeighbor(0x000A, 0x0022)->type = 0x23;
    const QList<RadioTableGroup> groups = NeighborGroups(unit, true, OWNER_FILTER_ALL);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].Header, QStringLiteral("000A"));
    ASSERT_EQ(groups[0].Rows.size(), 1); // type bits 2 hidden, 3 stays
    // The kept neighbor of owner 000A matches no device, so its first cell is a single space.
    EXPECT_EQ(groups[0].Rows[0][0], QStringLiteral(" "));
    EXPECT_EQ(groups[0].Rows[0][5], QStringLiteral("End Device"));
    EXPECT_EQ(groups[0].Rows[0][6], QStringLiteral("Sibling"));
    EXPECT_EQ(groups[1].Header, QStringLiteral("Rep 9 (0009)"));
    // Neighbor 0x0000 prints as Gateway, and column 4 of this depth-255 row is a single space.
    EXPECT_EQ(groups[1].Rows[0][0], QStringLiteral("Gateway"));
    EXPECT_EQ(groups[1].Rows[0][4], QStringLiteral(" "));
    // Filtering to owner 9 leaves only that owner's group.
    EXPECT_EQ(NeighborGroups(unit, false, 9).size(), 1);

    // Routes are added with owner, destination and next hop. Status 1 goes to the end device Mini,
    // the 0x0055 destination has no name, and 3 is a status with a name.
    unit.FindOrAddRoute(0x0000, 0x0021, 0x0009)->status = 1;
    unit.FindOrAddRoute(0x0000, 0x0055, 0x0000)->status = 9;
    unit.FindOrAddRoute(0x0009, 0x0009, 0x0000)->status = 3;
    const QList<RadioTableGroup> routes = RouteGroups(unit, true, OWNER_FILTER_ALL);
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].Header, QStringLiteral("Gateway (0000)"));
    ASSERT_EQ(routes[0].Rows.size(), 1); // the route to the end device is hidden, the unknown one shown
    // An unnamed destination leaves the first cell empty, and a status without a name prints as
    // two-digit hex.
    EXPECT_EQ(routes[0].Rows[0], (QStringList{"", "0055", "Gateway", "0000", "0x09"}));
    EXPECT_EQ(routes[1].Rows[0], (QStringList{"Rep 9", "0009", "Gateway", "0000", "RT_LINK_FAIL"}));
}

TEST(RadioTestRows, ReportsUpdateTheRowOfTheirDevice) {
    LogCapture log;
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    AddDevice(unit, "0000000000000001", 0x1A2B, 0, 2, "Hall");
    const QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Start adds one row per test. Update finds the row by NWK and returns false when no row
    // matches.
    RadioTestRows rows;
    rows.Start(&unit, 50, QStringLiteral("1A2B"), now);
    rows.Start(&unit, 20, QStringLiteral("0C0D"), now);
    // The unit confirming the start does not add a second row.
    EXPECT_TRUE(rows.Update(&unit, RadioTestResult{0xFFFF, 50, 0x1A2B, 0}, now));
    // 45 of 50 received marks the row Done and adds the percentage, 90%.
    EXPECT_TRUE(rows.Update(&unit, RadioTestResult{0, 50, 0x1A2B, 45}, now));
    ASSERT_EQ(rows.Rows().size(), 2);
    EXPECT_EQ(rows.Rows()[0].Cells(),
              (QStringList{"2026-01-02 03:04:05", "Hall", "1A2B", "50", "Done", "45 / 50 (90%)"}));
    EXPECT_EQ(rows.Rows()[1].Status, QStringLiteral("In progress"));
    EXPECT_EQ(rows.Rows()[1].Results, QStringLiteral(" "));
    // A zero count still gives a percentage, 0%.
    EXPECT_TRUE(rows.Update(&unit, RadioTestResult{7, 0, 0x0C0D, 0}, now));
    EXPECT_EQ(rows.Rows()[1].Results, QStringLiteral("0 / 0 (0%)"));

    // After Clear no row matches, so Update returns false and logs the miss.
    rows.Clear();
    EXPECT_FALSE(rows.Update(&unit, RadioTestResult{0, 50, 0x1A2B, 45}, now));
    EXPECT_TRUE(log.contains(QStringLiteral("ParseTestError: No item found")));
}
