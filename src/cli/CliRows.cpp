/*
 * Turns what a unit object already holds into printable tables: each `…Columns` function gives the
 * header and its partner gives rows of strings in the same column order. Rows come from the unit's
 * Keys, Inputs, Devices and Zones, or from the radio view groups. Nothing here sends a request, so
 * the caller must read the unit before building rows. Zone, neighbor and route tables reuse the
 * shared list and view code. Neighbor and route groups are flattened so each row starts with its
 * group header.
 */
#include "cli/CliRows.h"

#include "core/radio/RadioListTexts.h"
#include "core/radio/RadioTableGroups.h"
#include "core/radio/RadioTexts.h"
#include "core/unit/FormatKeyValue.h"
#include "core/unit/InputKeyText.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyLabels.h"
#include "core/unit/UnitInfoClass.h"

#include <QMap>

namespace {

// Zero-pads to `digits` and uppercases, e.g. `Hex(0x1a, 4)` gives "001A". The width is only a
// minimum, so a wider value keeps all its digits.
QString Hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString Number(qint64 value) {
    return QString::number(value);
}

// The settings list puts a key in "Settings" below type code 100, in "Status" from 100 up, and
// in "Unknown" when the key table does not know it.
QString GroupText(int keyId) {
    // A key id the table does not know yields `KEY_NOT_FOUND`; that case returns before
    // `KeyDefinitionAt` would be called with the sentinel.
    const uint16_t slot = FindKeyIndex(keyId);
    if (slot == KEY_NOT_FOUND)
        return QStringLiteral("Unknown");
    return IsStatusKeyType(KeyDefinitionAt(slot).Type) ? QStringLiteral("Status")
                                                       : QStringLiteral("Settings");
}

// The label follows the language `KeyLabels::SetCurrentLanguage` chose; the runner sets it from
// `--swedish` before any command runs.
QString LabelText(int keyId) {
    return KeyLabels::LabelOfKey(keyId);
}

} // namespace

// ---- unit list ---------------------------------------------------------------------------------

QStringList ScanColumns() {
    return {QStringLiteral("Mac"), QStringLiteral("IP"), QStringLiteral("Product"), QStringLiteral("Owner")};
}

// Key 105 fills the Product cell and key 101 the Owner cell. A key the unit lacks gives an empty
// cell, so each row keeps the four cells of `ScanColumns`.
QStringList ScanRow(const UnitInfoClass& unit) {
    const KeyObjectClass* product = unit.FindKey(105);
    const KeyObjectClass* owner = unit.FindKey(101);
    return {unit.Mac, unit.RemoteIP, product != nullptr ? product->DataText() : QString(),
            owner != nullptr ? owner->DataText() : QString()};
}

// ---- settings ----------------------------------------------------------------------------------

QStringList KeyColumns() {
    return {QStringLiteral("Key"), QStringLiteral("Label"), QStringLiteral("Group"), QStringLiteral("Value")};
}

// Keeps the keys whose Id lies in the menu's inclusive range, in `unit.Keys` order. For a range of
// 200..299, keys 200 and 299 are kept and 300 is skipped. Each row has the four `KeyColumns`
// cells.
QList<QStringList> MenuKeyRows(const UnitInfoClass& unit, KeyMenu menu) {
    const KeyMenuRange& range = KeyMenuRangeOf(menu);
    QList<QStringList> rows;
    for (const KeyObjectClass* key : unit.Keys) {
        if (key->Id < range.FirstKey || key->Id > range.LastKey)
            continue;
        rows.append({Number(key->Id), LabelText(key->Id), GroupText(key->Id), FormatKeyValue(*key, unit)});
    }
    return rows;
}

QStringList InputColumns() {
    return {QStringLiteral("Address"), QStringLiteral("Status")};
}

QList<QStringList> InputRows(const UnitInfoClass& unit) {
    QList<QStringList> rows;
    // Inputs with an empty address are left out; every other input gives its address and status
    // text.
    for (const InputObjectClass* input : unit.Inputs) {
        if (!input->Address.isEmpty())
            rows.append({input->Address, InputStatusText(input->Status)});
    }
    return rows;
}

// An input key belongs to this input when its text value equals the input's address. The Value
// cell comes from `InputKeyText` on the input, not from the key's own text.
QList<QStringList> InputDetailRows(const UnitInfoClass& unit, const InputObjectClass& input) {
    QList<QStringList> rows;
    for (const KeyObjectClass* key : unit.Keys) {
        if (!UnitInfoClass::IsInputKey(key->Id) || key->DataText() != input.Address)
            continue;
        const QString value = InputKeyText(key->Id, input);
        rows.append({Number(key->Id), LabelText(key->Id), GroupText(key->Id), value});
    }
    return rows;
}

// ---- wireless devices and zones ----------------------------------------------------------------

QStringList DeviceColumns() {
    return {QStringLiteral("Pos"),
            QStringLiteral("Address"),
            QStringLiteral("Name"),
            QStringLiteral("ZoneID"),
            QStringLiteral("NWK"),
            QStringLiteral("ParentNWK"),
            QStringLiteral("EndPoint"),
            QStringLiteral("ZigbeeStatus"),
            QStringLiteral("AlarmStatus"),
            QStringLiteral("RSSIdet"),
            QStringLiteral("RSSIbase"),
            QStringLiteral("Battery"),
            QStringLiteral("Power"),
            QStringLiteral("Resends"),
            QStringLiteral("spec_var[0]"),
            QStringLiteral("spec_var[1]"),
            QStringLiteral("SpecVariableString"),
            QStringLiteral("TimeoutTimer"),
            QStringLiteral("PollTime"),
            QStringLiteral("HW"),
            QStringLiteral("SWHigh"),
            QStringLiteral("SWLow"),
            QStringLiteral("SWYear"),
            QStringLiteral("SWMonth"),
            QStringLiteral("SWDay"),
            QStringLiteral("Disabled"),
            QStringLiteral("RSSIString"),
            QStringLiteral("FirmwareDate"),
            QStringLiteral("FirmwareVersion"),
            QStringLiteral("InputTypes[0]"),
            QStringLiteral("InputTypes[1]")};
}

// Pos is the zero-based place in `unit.Devices`, padded to three digits: the first device is
// "000", the twelfth "011". NWK, ParentNWK, ZigbeeStatus and AlarmStatus are four-digit uppercase
// hex; the other numbers are decimal. Cells match `DeviceColumns` one for one, so a new column
// needs a cell at the same place here.
QList<QStringList> DeviceRows(const UnitInfoClass& unit) {
    QList<QStringList> rows;
    int index = 0;
    for (const IEEEObjectClass* d : unit.Devices) {
        rows.append({QStringLiteral("%1").arg(index++, 3, 10, QLatin1Char('0')),
                     d->Address,
                     d->Name,
                     Number(d->ZoneID),
                     Hex(d->NWK, 4),
                     Hex(d->ParentNWK, 4),
                     Number(d->EndPoint),
                     Hex(d->ZigbeeStatus, 4),
                     Hex(d->AlarmStatus, 4),
                     Number(d->RSSIdet),
                     Number(d->RSSIbase),
                     Number(d->Battery),
                     Number(d->Power),
                     Number(d->Resends),
                     Number(d->spec_var[0]),
                     Number(d->spec_var[1]),
                     d->SpecVariableString,
                     Number(d->TimeoutTimer),
                     Number(d->PollTime),
                     Number(d->HW),
                     Number(d->SWHigh),
                     Number(d->SWLow),
                     Number(d->SWYear),
                     Number(d->SWMonth),
                     Number(d->SWDay),
                     Number(d->Disabled),
                     d->RSSIString,
                     d->FirmwareDate,
                     d->FirmwareVersion,
                     Number(d->InputTypes[0]),
                     Number(d->InputTypes[1])});
    }
    return rows;
}

// Shares the zone list's columns and rows, so this table and the list view give the same cells.
QStringList ZoneColumns() {
    return ZoneListColumns();
}

QList<QStringList> ZoneRows(const UnitInfoClass& unit) {
    QList<QStringList> rows;
    for (const ZoneObjectClass* z : unit.Zones)
        rows.append(ZoneListRow(*z));
    return rows;
}

// ---- neighbor and route tables -----------------------------------------------------------------

// The CLI prints the view's groups as flat rows: the group's header leads each of its rows.
namespace {

// Each output row is the group's header followed by the group's row; a group without rows adds
// nothing. That extra leading cell is why `NeighborColumns` and `RouteColumns` put "Owner" first.
QList<QStringList> FlatRows(const QList<RadioTableGroup>& groups) {
    QList<QStringList> rows;
    for (const RadioTableGroup& group : groups)
        for (const QStringList& row : group.Rows)
            rows.append(QStringList{group.Header} + row);
    return rows;
}

} // namespace

QStringList NeighborColumns() {
    return QStringList{QStringLiteral("Owner")} + NeighborViewColumns();
}

// Neighbor and route rows pass the same arguments to their group builders, so both tables are
// filtered alike.
QList<QStringList> NeighborRows(const UnitInfoClass& unit) {
    return FlatRows(NeighborGroups(unit, false, OWNER_FILTER_ALL));
}

QStringList RouteColumns() {
    return QStringList{QStringLiteral("Owner")} + RouteViewColumns();
}

QList<QStringList> RouteRows(const UnitInfoClass& unit) {
    return FlatRows(RouteGroups(unit, false, OWNER_FILTER_ALL));
}
