/*
 * Shows what a restore would change by rebuilding the unit's current state as a settings document
 * with SettingsFileClass::Build and walking the file's Keys, Inputs, Zones and Devices arrays
 * against it. Each file entry is matched to the unit's entry by key id, input address, zone id or
 * device address. Every compared value that differs as text becomes one RestoreChange row, in file
 * order. ParseSections turns a typed list of section names into the bit mask Compare takes, using
 * SectionName for the spelling.
 */
#include "core/backup/RestorePreviewClass.h"

#include "core/backup/SettingsFileClass.h"
#include "core/unit/KeyDefinitionTable.h"

#include <QDateTime>
#include <QStringList>
#include <cjson/cJSON.h>

namespace {

// The object of an array whose member `name` holds `value` (compared as text).
const cJSON* FindObject(const cJSON* array, const char* name, const QString& value) {
    // Matching ignores letter case, so an address in upper-case hexadecimal finds the same entry
    // written in lower case; the first match wins, and a null array gives null because
    // cJSON_ArrayForEach runs no iterations on it.
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        if (SettingsFileClass::Text(item, name).compare(value, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// Input addresses compared as numbers when both are ("001" and "1" are the same input).
const cJSON* FindInput(const cJSON* array, const QString& address) {
    // When `address` is not a number, ok stays false and only an exact text match counts;
    // otherwise "007" in the file finds "7" on the unit because both parse to 7.
    bool ok = false;
    const int number = address.toInt(&ok);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        const QString other = SettingsFileClass::Text(item, "Address");
        bool otherOk = false;
        if (other == address || (ok && other.toInt(&otherOk) == number && otherOk))
            return item;
    }
    return nullptr;
}

// An absent member, a short array or a non-string element all give an empty string, so a missing
// pair compares as "" instead of failing.
QString PairItem(const cJSON* object, const char* name, int index) {
    const cJSON* array = SettingsFileClass::Array(object, name);
    const cJSON* item = array != nullptr ? cJSON_GetArrayItem(array, index) : nullptr;
    return cJSON_IsString(item) ? QString::fromUtf8(item->valuestring) : QString();
}

} // namespace

// Combined values such as ALL_SECTIONS have no name and give an empty string.
QString RestorePreviewClass::SectionName(RestorePlanClass::Section section) {
    switch (section) {
    case RestorePlanClass::KEYS:
        return QStringLiteral("keys");
    case RestorePlanClass::INPUTS:
        return QStringLiteral("inputs");
    case RestorePlanClass::ZONES:
        return QStringLiteral("zones");
    case RestorePlanClass::DEVICES:
        return QStringLiteral("devices");
    default:
        return QString();
    }
}

// Example: " keys, Zones" gives KEYS|ZONES = 5, and repeated names set the same bit again.
// "keys,foo" gives -1 at the unknown part, and "" or ",," gives -1 because no bit was set, so 0 is
// never returned.
int RestorePreviewClass::ParseSections(const QString& list) {
    int sections = 0;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        int bit = 0;
        for (const RestorePlanClass::Section section : {RestorePlanClass::KEYS, RestorePlanClass::INPUTS,
                                                        RestorePlanClass::ZONES, RestorePlanClass::DEVICES})
            if (name == SectionName(section))
                bit = section;
        if (bit == 0)
            return -1;
        sections |= bit;
    }
    return sections == 0 ? -1 : sections;
}

QList<RestoreChange> RestorePreviewClass::Compare(const cJSON* file, const UnitInfoClass& unit,
                                                  int sections) {
    QList<RestoreChange> changes;
    // Building the unit's side with the file writer gives both sides identical member names and
    // text forms; the timestamp only fills FileSaved, which is not compared.
    const SettingsFileClass::Document now = SettingsFileClass::Build(unit, QDateTime::currentDateTime());
    auto differs = [&](RestorePlanClass::Section section, const QString& item, const QString& fileValue,
                       const QString& unitValue) {
        if (fileValue != unitValue)
            changes.append({section, item, fileValue, unitValue});
    };

    if (sections & RestorePlanClass::KEYS) {
        const cJSON* unitKeys = SettingsFileClass::Array(now.get(), "Keys");
        const cJSON* key = nullptr;
        cJSON_ArrayForEach(key, SettingsFileClass::Array(file, "Keys")) {
            const int id = SettingsFileClass::Text(key, "Key").toInt();
            // A non-numeric Key reads as id 0 and is then judged like any other id.
            if (!RestorePlanClass::IsRestorableKey(id))
                continue;
            const cJSON* current = FindObject(unitKeys, "Key", QString::number(id));
            const QString item =
                QStringLiteral("KEY:%1 %2").arg(id).arg(KeyDefinitionAt(FindKeyIndex(id)).Label);
            // Texts read better than their bytes; the bytes decide whether they differ.
            const QString fileData = SettingsFileClass::Text(key, "Data");
            const QString unitData =
                current != nullptr ? SettingsFileClass::Text(current, "Data") : QString();
            // Only Data decides, with whitespace collapsed: "01 02" equals " 01  02", and a
            // StringData difference alone yields no row.
            if (fileData.simplified() == unitData.simplified())
                continue;
            const QString fileText = SettingsFileClass::Text(key, "StringData");
            const QString unitText =
                current != nullptr ? SettingsFileClass::Text(current, "StringData") : QString();
            // Each side shows its StringData when present and otherwise the raw Data, so text keys
            // read as words.
            changes.append({RestorePlanClass::KEYS, item, fileText.isEmpty() ? fileData : fileText,
                            current == nullptr   ? QStringLiteral("(not reported)")
                            : unitText.isEmpty() ? unitData
                                                 : unitText});
        }
    }
    if (sections & RestorePlanClass::INPUTS) {
        const cJSON* unitInputs = SettingsFileClass::Array(now.get(), "Inputs");
        const cJSON* input = nullptr;
        cJSON_ArrayForEach(input, SettingsFileClass::Array(file, "Inputs")) {
            const QString address = SettingsFileClass::Text(input, "Address");
            const cJSON* current = FindInput(unitInputs, address);
            for (const char* member : {"Text", "Type", "Balance", "MaxTemp", "MinTemp", "Delay"}) {
                const QString value = SettingsFileClass::Text(input, member);
                // Empty members are skipped, as is any member other than Text whose file value is
                // 65535; such values never produce a row.
                if (value.isEmpty() || (qstrcmp(member, "Text") != 0 && value == QLatin1String("65535")))
                    continue;
                differs(RestorePlanClass::INPUTS,
                        QStringLiteral("INPUT:%1 %2").arg(address, QLatin1String(member)), value,
                        current != nullptr ? SettingsFileClass::Text(current, member)
                                           : QStringLiteral("(not reported)"));
            }
        }
    }
    if (sections & RestorePlanClass::ZONES) {
        const cJSON* unitZones = SettingsFileClass::Array(now.get(), "Zones");
        const cJSON* zone = nullptr;
        cJSON_ArrayForEach(zone, SettingsFileClass::Array(file, "Zones")) {
            const QString id = SettingsFileClass::Text(zone, "ZoneID");
            const cJSON* current = FindObject(unitZones, "ZoneID", id);
            // Text and PairItem already give empty strings for a null `current`; the lambda
            // replaces them with "(no zone)", so a zone absent from the unit shows every member as
            // a change.
            auto unitValue = [&](const QString& value) {
                return current != nullptr ? value : QStringLiteral("(no zone)");
            };
            for (const char* member :
                 {"Name", "AreaID", "ActivationOutput", "TwoSection", "AutoAck", "OutputDelay",
                  "ActivateAllSirens", "AlarmOutputReloadTime", "FaultOutputReloadTime",
                  "AlarmLookupReloadTime", "ZoneControlDelayReloadTime"}) {
                // Unlike inputs, zone members are compared even when empty in the file.
                const QString value = SettingsFileClass::Text(zone, member);
                differs(RestorePlanClass::ZONES, QStringLiteral("ZONE:%1 %2").arg(id, QLatin1String(member)),
                        value, unitValue(SettingsFileClass::Text(current, member)));
            }
            for (const char* member : {"AlarmOutputs", "FaultOutputs"})
                for (int i = 0; i < 2; ++i)
                    differs(RestorePlanClass::ZONES,
                            QStringLiteral("ZONE:%1 %2[%3]").arg(id, QLatin1String(member)).arg(i),
                            PairItem(zone, member, i), unitValue(PairItem(current, member, i)));
        }
    }
    if (sections & RestorePlanClass::DEVICES) {
        const cJSON* unitDevices = SettingsFileClass::Array(now.get(), "Devices");
        const cJSON* device = nullptr;
        cJSON_ArrayForEach(device, SettingsFileClass::Array(file, "Devices")) {
            const QString address = SettingsFileClass::Text(device, "Address");
            const cJSON* current = FindObject(unitDevices, "Address", address);
            auto unitValue = [&](const QString& value) {
                return current != nullptr ? value : QStringLiteral("(no device)");
            };
            const QString name = SettingsFileClass::Text(device, "Name");
            if (!name.isEmpty())
                differs(RestorePlanClass::DEVICES, QStringLiteral("DEVICE:%1 Name").arg(address), name,
                        unitValue(SettingsFileClass::Text(current, "Name")));
            // An empty ZoneID counts as "0", the text Build writes for a device in zone 0, so that
            // case produces no row.
            const QString zone = SettingsFileClass::Text(device, "ZoneID");
            differs(RestorePlanClass::DEVICES, QStringLiteral("DEVICE:%1 ZoneID").arg(address),
                    zone.isEmpty() ? QStringLiteral("0") : zone,
                    unitValue(SettingsFileClass::Text(current, "ZoneID")));
            for (int i = 0; i < 2; ++i) {
                const QString type = PairItem(device, "InputTypes", i);
                // Only set input types are compared; empty or "0" slots in the file are skipped.
                if (type.isEmpty() || type == QLatin1String("0"))
                    continue;
                differs(RestorePlanClass::DEVICES,
                        QStringLiteral("DEVICE:%1 InputTypes[%2]").arg(address).arg(i), type,
                        unitValue(PairItem(current, "InputTypes", i)));
            }
        }
    }
    return changes;
}
