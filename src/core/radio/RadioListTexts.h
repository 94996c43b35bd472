#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class IEEEObjectClass;
class UnitInfoClass;
class ZoneObjectClass;

// The cells of the device list (19 columns) and the zone list (14 columns), the device status and
// input type texts, and the signal level of a row. The list window, its CSV export and the command
// line's export all take their texts from here.

// Status words of the device (ZigbeeStatus) and of its zone (AlarmStatus), "Normal" when nothing
// is set: "Fire. Battery fault (Zone Alarm Fire)".
QString TranslateIEEE_Status(uint8_t zigbeeStatus, uint8_t alarmStatus, int hardwareType, int zoneId);
// Input type texts 1-17 ("Fire" ... "Fire Forced"); any other code gives the empty text.
QString Translate_IEEE_Type(int code);

// Column indexes of the device list that code refers to.
namespace DeviceListColumn {
inline constexpr int POS = 0;
inline constexpr int ADDRESS = 1;
inline constexpr int PARENT_NWK = 3;
inline constexpr int PARENT_LIST = 4;
inline constexpr int INPUT_TYPES = 9;
inline constexpr int RADIO_STRENGTH = 10;
inline constexpr int RESENDS = 11;
inline constexpr int TIMEOUT = 16;
inline constexpr int COUNT = 19;
} // namespace DeviceListColumn

QStringList DeviceListColumns();
// The row of the device at that index of the unit's device list.
QStringList DeviceListRow(const UnitInfoClass& unit, int index, const IEEEObjectClass& device);
// "007": the first cell, which identifies a row.
QString DeviceListPosText(int index);
// "hh:mm:ss" of the supervision time left (hours may grow past 99), or "Offline" for 0.
QString TimeoutText(uint32_t seconds);

// Hints of the device list: the parent's name, and the names of the parent list entries (empty
// when none of them is a known device).
QString ParentHint(const UnitInfoClass& unit, const IEEEObjectClass& device);
QString ParentListHint(const UnitInfoClass& unit, const IEEEObjectClass& device);

QStringList ZoneListColumns();
QStringList ZoneListRow(const ZoneObjectClass& zone);
QString ZoneStatusText(uint8_t status);

// Signal strength as the bars show it. The colour of a bar is never the only sign: each level has
// a word the bar also shows.
enum class SignalLevel { Offline, Weak, Fair, Good };
inline constexpr int SIGNAL_FAIR_FROM = 20; // percent
inline constexpr int SIGNAL_GOOD_FROM = 35;
SignalLevel SignalLevelOf(int percent, bool offline);
// "Offline", "Weak", "Fair", "Good".
QString SignalLevelWord(SignalLevel level);
// The legend of the thresholds, for the device list and the radio tree.
QString SignalLegendText();
// The "Radio Strength" cell's number ("68%" gives 68; anything else 0), and whether a row's
// "Timeout" cell marks the device offline.
int PercentOfCell(const QString& cell);
bool IsOfflineTimeoutCell(const QString& cell);
