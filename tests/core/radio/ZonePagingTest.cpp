#include "RadioTestBytes.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

QByteArray NamedZone(int pos, int zoneId) {
    const QByteArray name = "Zone " + QByteArray::number(zoneId);
    Bytes elements;
    elements.u8(0).u8(static_cast<int>(name.size())).raw(name);
    return Bytes().u16(pos).u8(zoneId).u16(static_cast<int>(elements.size())).raw(elements.Data).Data;
}

int Parse(RadioPayloadsClass& radio, UnitInfoClass& unit, const QByteArray& payload) {
    return radio.ParseZones(unit, static_cast<int>(payload.size()), payload);
}

} // namespace

// Zones that do not fit one answer come page by page, each asking for the position after its last.
TEST(ZonePaging, PagesFollowTheirPositionsUntilAnEmptyAnswer) {
    LogCapture log;
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    RadioPayloadsClass radio;
    RadioRecorder recorded(radio);
    radio.SetBackupStep([](UnitInfoClass&, quint16 key) { return key == KeyIds::KEY_ZONES_PAGE ? 1 : 0; });

    EXPECT_EQ(Parse(radio, unit, NamedZone(0, 1) + NamedZone(1, 2)), RadioPayloadsClass::NEXT_PAGE_REQUESTED);
    EXPECT_EQ(Parse(radio, unit, NamedZone(2, 3)), RadioPayloadsClass::NEXT_PAGE_REQUESTED);
    EXPECT_EQ(Parse(radio, unit, NamedZone(3, 255) + NamedZone(4, 9)),
              RadioPayloadsClass::NEXT_PAGE_REQUESTED);
    // The unit has no more: the backup step runs once, at the end.
    EXPECT_EQ(Parse(radio, unit, QByteArray()), 1);
    const QList<std::pair<quint16, quint16>> expected = {
        {KeyIds::KEY_ZONES_PAGE, 2}, {KeyIds::KEY_ZONES_PAGE, 3}, {KeyIds::KEY_ZONES_PAGE, 5}};
    EXPECT_EQ(recorded.ShortKeys, expected);
    EXPECT_EQ(unit.Zones.size(), 5);
    EXPECT_EQ(unit.GetZoneName(9), QStringLiteral("Zone 9"));
}

TEST(ZonePaging, AUnitThatIgnoresThePositionIsNotAskedAgain) {
    LogCapture log;
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    RadioPayloadsClass radio;
    RadioRecorder recorded(radio);
    const QByteArray all = NamedZone(0, 1) + NamedZone(1, 2);
    EXPECT_EQ(Parse(radio, unit, all), RadioPayloadsClass::NEXT_PAGE_REQUESTED);
    // Asked for position 2, it sends everything from 0 again: the list is complete as it is.
    EXPECT_EQ(Parse(radio, unit, all), 0);
    EXPECT_EQ(recorded.ShortKeys.size(), 1);
    // Nor is a position at the end of the range.
    EXPECT_EQ(Parse(radio, unit, NamedZone(0, 5) + NamedZone(0xFFFF, 6)), 0);
    EXPECT_EQ(recorded.ShortKeys.size(), 1);
    // A fresh list from position 0 pages again.
    EXPECT_EQ(Parse(radio, unit, all), RadioPayloadsClass::NEXT_PAGE_REQUESTED);
    EXPECT_EQ(recorded.ShortKeys.size(), 2);
}
