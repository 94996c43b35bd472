#pragma once

#include "core/backup/RestorePlanClass.h"

#include <QList>
#include <QString>

struct cJSON;
class UnitInfoClass;

// What a restore would change: one row per value that the file holds and the unit, as last read,
// holds differently. Only values a restore writes are compared (the same rules as the restore
// plan), so the preview shows exactly what the restore would send.
struct RestoreChange {
    RestorePlanClass::Section Section = RestorePlanClass::KEYS;
    QString Item; // "KEY:24 GPRS APN", "INPUT:1 Text", "ZONE:2 Name", "DEVICE:00124B... Name"
    QString FileValue;
    QString UnitValue;
};

class RestorePreviewClass {
public:
    static QList<RestoreChange> Compare(const cJSON* file, const UnitInfoClass& unit, int sections);
    static QString SectionName(RestorePlanClass::Section section); // "keys", "inputs", "zones", "devices"
    // "keys,inputs" -> the section bits; -1 when a name is unknown.
    static int ParseSections(const QString& list);
};
