#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class ZoneObjectClass;

// The zone dialog's values and what "Save" makes of them: the list of changed elements, in the
// dialog's fixed order, and the KEY_SET_ZONE value (zone id byte, then type, length, data per
// element). The dialog and the command line share it, so both send the same bytes.
struct ZoneDialogValues {
    // Output fields, in the order of their element types 1-5.
    static constexpr int OUTPUTS = 5;
    enum Output { ACTIVATION = 0, ALARM_1, ALARM_2, FAULT_1, FAULT_2 };
    // Time fields in the dialog's order, carrying element types 6, 7, 9 and 8.
    static constexpr int TIMES = 4;
    enum Time { ALARM_OUTPUT_TIME = 0, FAULT_OUTPUT_TIME, ALARM_LOOKUP_TIME, CONTROL_DELAY_TIME };

    QString ZoneId; // empty for a new zone
    QString Name;
    QString Area;
    bool TwoSection = false;
    bool AutoRestore = false;
    bool DelayedOutputs = false;
    bool ActivateAllSirens = false;
    std::array<QString, OUTPUTS> Outputs;
    std::array<QString, TIMES> Times;
};

struct ZoneSaveResult {
    QList<int> Changes; // element types, in the order they are sent
    QByteArray Value;   // empty when there is nothing to send
    QString Error;      // a field that cannot be converted: nothing is sent

    bool ok() const { return Error.isEmpty(); }
    bool nothingToSend() const { return ok() && Changes.isEmpty(); }
};

namespace ZoneConfigEncoder {

enum ElementType : int {
    ELEMENT_NAME = 0,
    ELEMENT_ACTIVATION_OUTPUT = 1,
    ELEMENT_ALARM_OUTPUT_1 = 2,
    ELEMENT_ALARM_OUTPUT_2 = 3,
    ELEMENT_FAULT_OUTPUT_1 = 4,
    ELEMENT_FAULT_OUTPUT_2 = 5,
    ELEMENT_ALARM_OUTPUT_TIME = 6,
    ELEMENT_FAULT_OUTPUT_TIME = 7,
    ELEMENT_CONTROL_DELAY_TIME = 8,
    ELEMENT_ALARM_LOOKUP_TIME = 9,
    ELEMENT_TWO_SECTION = 10,
    ELEMENT_AUTO_RESTORE = 11,
    ELEMENT_DELAYED_OUTPUTS = 12,
    ELEMENT_AREA = 13,
    ELEMENT_ACTIVATE_ALL_SIRENS = 14,
};

inline constexpr int TEXT_MAX_BYTES = 255;

// The dialog's labels without the colon, in its row order (the command line's field names).
const QStringList& FieldNames();
// Sets the field with that name (case-insensitive) from its text; flags take Yes/No (also 1/0,
// true/false, on/off). False with an error for an unknown field or flag text.
bool SetField(ZoneDialogValues& values, const QString& field, const QString& text, QString& error);

// The dialog filled from a stored zone.
ZoneDialogValues ValuesOf(const ZoneObjectClass& zone);

// "Save". With a zone: the elements whose control differs from it. Without (a new zone, or one
// that has gone from the unit since the dialog was filled): the non-empty fields, and always the
// four flags.
ZoneSaveResult BuildSave(const ZoneDialogValues& values, const ZoneObjectClass* zone);

// One output field's element data: "" or " " (no output), 1-3 digits 1-255 (an output of the unit),
// or 16 hexadecimal digits, ":" and 1-255 (an output of a device). Anything else is refused.
std::optional<QByteArray> EncodeOutput(const QString& text, QString& error);

} // namespace ZoneConfigEncoder
