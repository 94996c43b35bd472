/*
 * Converts the zone dialog's text fields to and from a stored zone, and into the byte value of a
 * zone save. FieldNames, the Field enum and the three element tables share one order, so a field
 * index gives its label, its slot in ZoneDialogValues and its element type. SetField fills the
 * values from command-line text and ValuesOf fills them from a zone. BuildSave compares the values
 * with the zone, then encodes each changed element, stopping at the first one that fails.
 */
#include "core/radio/ZoneConfigEncoder.h"

#include "core/unit/ZoneObjectClass.h"

#include <QStringList>

namespace ZoneConfigEncoder {
namespace {

// Indexed by ZoneDialogValues::Output, so position i is the element type sent for Outputs[i].
constexpr int OUTPUT_ELEMENTS[ZoneDialogValues::OUTPUTS] = {ELEMENT_ACTIVATION_OUTPUT, ELEMENT_ALARM_OUTPUT_1,
                                                            ELEMENT_ALARM_OUTPUT_2, ELEMENT_FAULT_OUTPUT_1,
                                                            ELEMENT_FAULT_OUTPUT_2};
// This follows the dialog's time order, not the element numbers: the lookup time (9) comes before
// the control delay (8).
constexpr int TIME_ELEMENTS[ZoneDialogValues::TIMES] = {ELEMENT_ALARM_OUTPUT_TIME, ELEMENT_FAULT_OUTPUT_TIME,
                                                        ELEMENT_ALARM_LOOKUP_TIME,
                                                        ELEMENT_CONTROL_DELAY_TIME};
// Must stay in the same order as the flag rows F_TWO_SECTION to F_SIRENS and the arrays in
// FlagValue, StoredFlag, SetField and ValuesOf.
constexpr int FLAG_ELEMENTS[4] = {ELEMENT_TWO_SECTION, ELEMENT_AUTO_RESTORE, ELEMENT_DELAYED_OUTPUTS,
                                  ELEMENT_ACTIVATE_ALL_SIRENS};

// Field names in the dialog's row order.
enum Field {
    F_NAME,
    F_AREA,
    F_TWO_SECTION,
    F_AUTO_RESTORE,
    F_DELAYED,
    F_SIRENS,
    // Five output indexes follow from here, then four time indexes, making F_COUNT 15, the length
    // of FieldNames.
    F_OUTPUT_FIRST,
    F_TIME_FIRST = F_OUTPUT_FIRST + ZoneDialogValues::OUTPUTS,
    F_COUNT = F_TIME_FIRST + ZoneDialogValues::TIMES
};

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Empty text is not counted as digits, so callers that accept empty text test for it first.
bool AllDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Returns -1 for any non-hex character; EncodeOutput treats that as a refusal.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// 1-255 from digits only; nothing otherwise.
std::optional<int> OutputNumber(const QString& digits) {
    // The size check limits toInt to three digits. "007" gives 7, while "0" and "256" give
    // nothing.
    if (!AllDigits(digits) || digits.size() > 3)
        return std::nullopt;
    const int number = digits.toInt();
    if (number < 1 || number > 255)
        return std::nullopt;
    return number;
}

std::optional<QByteArray> EncodeText(const QString& label, const QString& text, bool digitsOnly,
                                     QString& error) {
    for (const QChar c : text) {
        // Only printable Latin-1 characters pass, so toLatin1 below loses nothing.
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            error = label + QStringLiteral(": ") + Quoted(text) +
                    QStringLiteral(" holds a control character or a character outside Latin-1");
            return std::nullopt;
        }
    }
    // Empty text passes the digits test, so an empty Area is still sent as a zero-length element.
    if (digitsOnly && !text.isEmpty() && !AllDigits(text)) {
        error = label + QStringLiteral(": ") + Quoted(text) + QStringLiteral(" is not digits only");
        return std::nullopt;
    }
    // After the Latin-1 check each character is one byte, so this also caps the element at the 255
    // that its one-byte length in BuildSave can hold.
    if (text.size() > TEXT_MAX_BYTES) {
        error = label + QStringLiteral(": longer than ") + QString::number(TEXT_MAX_BYTES) +
                QStringLiteral(" characters");
        return std::nullopt;
    }
    return text.toLatin1();
}

std::optional<QByteArray> EncodeTime(const QString& label, const QString& text, QString& error) {
    // The nine-digit cap keeps toLongLong far from overflow before the 65535 test. "00012" gives
    // 12, while "65536" and "" are refused.
    if (!AllDigits(text) || text.size() > 9 || text.toLongLong() > 0xFFFF) {
        error = label + QStringLiteral(": ") + Quoted(text) +
                QStringLiteral(" is not a number of seconds (0-65535)");
        return std::nullopt;
    }
    const quint16 seconds = static_cast<quint16>(text.toUInt());
    QByteArray data;
    // High byte first: 300 seconds becomes 0x01 0x2C.
    data.append(static_cast<char>(seconds >> 8));
    data.append(static_cast<char>(seconds & 0xFF));
    return data;
}

// The index follows ZoneDialogValues::Time; any index past ALARM_LOOKUP_TIME reads the control
// delay.
QString StoredTime(const ZoneObjectClass& zone, int index) {
    switch (index) {
    case ZoneDialogValues::ALARM_OUTPUT_TIME:
        return QString::number(zone.AlarmOutputReloadTime);
    case ZoneDialogValues::FAULT_OUTPUT_TIME:
        return QString::number(zone.FaultOutputReloadTime);
    case ZoneDialogValues::ALARM_LOOKUP_TIME:
        return QString::number(zone.AlarmLookupReloadTime);
    default:
        return QString::number(zone.ZoneControlDelayReloadTime);
    }
}

// Any index past FAULT_1 reads the second fault output.
QString StoredOutput(const ZoneObjectClass& zone, int index) {
    switch (index) {
    case ZoneDialogValues::ACTIVATION:
        return zone.ActivationOutput.Text();
    case ZoneDialogValues::ALARM_1:
        return zone.AlarmOutputs[0].Text();
    case ZoneDialogValues::ALARM_2:
        return zone.AlarmOutputs[1].Text();
    case ZoneDialogValues::FAULT_1:
        return zone.FaultOutputs[0].Text();
    default:
        return zone.FaultOutputs[1].Text();
    }
}

// The index must be 0-3 in FLAG_ELEMENTS order; it is not range checked.
bool FlagValue(const ZoneDialogValues& values, int index) {
    const bool flags[4] = {values.TwoSection, values.AutoRestore, values.DelayedOutputs,
                           values.ActivateAllSirens};
    return flags[index];
}

// The stored flags are bytes and any non-zero value counts as set. AutoAck and OutputDelay back
// the Auto Restore and Delayed Outputs rows.
bool StoredFlag(const ZoneObjectClass& zone, int index) {
    const uint8_t flags[4] = {zone.TwoSection, zone.AutoAck, zone.OutputDelay, zone.ActivateAllSirens};
    return flags[index] != 0;
}

} // namespace

const QStringList& FieldNames() {
    static const QStringList names = {
        QStringLiteral("Name"),
        QStringLiteral("Area"),
        QStringLiteral("2-Section Dependency"),
        QStringLiteral("Auto Restore"),
        QStringLiteral("Delayed Outputs"),
        QStringLiteral("Activate All Sirens"),
        QStringLiteral("Activation Output"),
        QStringLiteral("Alarm Output 1"),
        QStringLiteral("Alarm Output 2"),
        QStringLiteral("Fault Output 1"),
        QStringLiteral("Fault Output 2"),
        QStringLiteral("Alarm Output Time"),
        QStringLiteral("Fault Output Time"),
        QStringLiteral("Alarm Lookup Time"),
        QStringLiteral("Control Delay Time"),
    };
    return names;
}

bool SetField(ZoneDialogValues& values, const QString& field, const QString& text, QString& error) {
    // The loop does not stop at a match, so if names were ever duplicated the last one would win.
    int index = -1;
    for (int i = 0; i < FieldNames().size(); ++i)
        if (FieldNames().at(i).compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) {
        error = QStringLiteral("Unknown zone field ") + Quoted(field) + QStringLiteral(" (fields: ") +
                FieldNames().join(QStringLiteral(", ")) + QLatin1Char(')');
        return false;
    }
    // Flag rows take only the listed words; toLower makes "YES" and "On" acceptable too.
    if (index >= F_TWO_SECTION && index <= F_SIRENS) {
        const QString word = text.toLower();
        bool flag = false;
        if (word == QLatin1String("yes") || word == QLatin1String("1") || word == QLatin1String("true") ||
            word == QLatin1String("on"))
            flag = true;
        else if (!(word == QLatin1String("no") || word == QLatin1String("0") ||
                   word == QLatin1String("false") || word == QLatin1String("off"))) {
            error = field + QStringLiteral(": ") + Quoted(text) + QStringLiteral(" is not Yes or No");
            return false;
        }
        bool* flags[4] = {&values.TwoSection, &values.AutoRestore, &values.DelayedOutputs,
                          &values.ActivateAllSirens};
        *flags[index - F_TWO_SECTION] = flag;
        return true;
    }
    // Other texts are stored unchecked; they are validated only when BuildSave encodes them.
    if (index == F_NAME)
        values.Name = text;
    else if (index == F_AREA)
        values.Area = text;
    else if (index < F_TIME_FIRST)
        values.Outputs[static_cast<size_t>(index - F_OUTPUT_FIRST)] = text;
    else
        values.Times[static_cast<size_t>(index - F_TIME_FIRST)] = text;
    return true;
}

ZoneDialogValues ValuesOf(const ZoneObjectClass& zone) {
    ZoneDialogValues values;
    values.ZoneId = QString::number(zone.ZoneID);
    values.Name = zone.Name;
    values.Area = zone.AreaID;
    for (int i = 0; i < 4; ++i) {
        bool* flags[4] = {&values.TwoSection, &values.AutoRestore, &values.DelayedOutputs,
                          &values.ActivateAllSirens};
        *flags[i] = StoredFlag(zone, i);
    }
    for (int i = 0; i < ZoneDialogValues::OUTPUTS; ++i)
        values.Outputs[static_cast<size_t>(i)] = StoredOutput(zone, i);
    for (int i = 0; i < ZoneDialogValues::TIMES; ++i)
        values.Times[static_cast<size_t>(i)] = StoredTime(zone, i);
    return values;
}

std::optional<QByteArray> EncodeOutput(const QString& text, QString& error) {
    // No output is sent as two zero bytes.
    if (text.isEmpty() || text == QLatin1String(" "))
        return QByteArray(2, '\0');
    if (text.size() <= 3) {
        const std::optional<int> number = OutputNumber(text);
        if (!number) {
            error = Quoted(text) + QStringLiteral(" is not an output number (1-255)");
            return std::nullopt;
        }
        QByteArray data;
        // A unit output is a 0xFE marker followed by its number: "12" gives FE 0C.
        data.append('\xFE');
        data.append(static_cast<char>(*number));
        return data;
    }
    QByteArray data;
    // A device output needs 16 characters, a colon at index 16 and at least one character after
    // it.
    bool hex = text.size() > 17 && text[16] == QLatin1Char(':');
    // The loop stops as soon as a pair is not hex. The byte appended for that bad pair is never
    // used, because the error return follows.
    for (int i = 0; hex && i < 16; i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        hex = high >= 0 && low >= 0;
        data.append(static_cast<char>(high * 16 + low));
    }
    // The number after the colon is checked like a unit output. "0123456789ABCDEF:7" gives the 8
    // address bytes then 07, nine bytes in all.
    const std::optional<int> number = hex ? OutputNumber(text.mid(17)) : std::nullopt;
    if (!number) {
        error =
            Quoted(text) +
            QStringLiteral(" is not an output (a number 1-255, or 16 hexadecimal digits, \":\" and 1-255)");
        return std::nullopt;
    }
    data.append(static_cast<char>(*number));
    return data;
}

ZoneSaveResult BuildSave(const ZoneDialogValues& values, const ZoneObjectClass* zone) {
    ZoneSaveResult result;
    QList<int>& changes = result.Changes;
    // Changes are found by comparing texts, so "05" against a stored 5 counts as changed. The
    // order of the tests (name, area, outputs, flags, times) is the send order.
    if (zone != nullptr) {
        if (values.Name != zone->Name)
            changes.append(ELEMENT_NAME);
        if (values.Area != zone->AreaID)
            changes.append(ELEMENT_AREA);
        for (int i = 0; i < ZoneDialogValues::OUTPUTS; ++i)
            if (values.Outputs[static_cast<size_t>(i)] != StoredOutput(*zone, i))
                changes.append(OUTPUT_ELEMENTS[i]);
        for (int i = 0; i < 4; ++i)
            if (FlagValue(values, i) != StoredFlag(*zone, i))
                changes.append(FLAG_ELEMENTS[i]);
        for (int i = 0; i < ZoneDialogValues::TIMES; ++i)
            if (values.Times[static_cast<size_t>(i)] != StoredTime(*zone, i))
                changes.append(TIME_ELEMENTS[i]);
    } else {
        if (!values.Name.isEmpty())
            changes.append(ELEMENT_NAME);
        if (!values.Area.isEmpty())
            changes.append(ELEMENT_AREA);
        for (int i = 0; i < ZoneDialogValues::OUTPUTS; ++i)
            if (!values.Outputs[static_cast<size_t>(i)].isEmpty())
                changes.append(OUTPUT_ELEMENTS[i]);
        // A new zone always sends all four flags, even when they are false, since there is no
        // stored value to compare with.
        for (const int flag : FLAG_ELEMENTS)
            changes.append(flag);
        for (int i = 0; i < ZoneDialogValues::TIMES; ++i)
            if (!values.Times[static_cast<size_t>(i)].isEmpty())
                changes.append(TIME_ELEMENTS[i]);
    }
    // With no changes the result has no error, no changes and an empty Value, which nothingToSend
    // reports.
    if (changes.isEmpty())
        return result;
    // This comes after the change check, so an unchanged zone 255 reports nothing to send rather
    // than an error.
    if (zone != nullptr && zone->ZoneID == 255) {
        // 255 addresses every zone: saving this one would overwrite them all.
        result.Error =
            QStringLiteral("Zone 255 means all zones; a zone reported with that id cannot be changed");
        result.Changes.clear();
        return result;
    }

    QByteArray value;
    // A new zone is sent with zone id 0.
    value.append(static_cast<char>(zone != nullptr ? zone->ZoneID : 0));
    for (const int type : changes) {
        std::optional<QByteArray> data;
        QString error;
        switch (type) {
        case ELEMENT_NAME:
            data = EncodeText(FieldNames().at(F_NAME), values.Name, false, error);
            break;
        case ELEMENT_AREA:
            data = EncodeText(FieldNames().at(F_AREA), values.Area, true, error);
            break;
        case ELEMENT_TWO_SECTION:
        case ELEMENT_AUTO_RESTORE:
        case ELEMENT_DELAYED_OUTPUTS:
        case ELEMENT_ACTIVATE_ALL_SIRENS: {
            int index = 0;
            // Flag element types in the changes list always come from FLAG_ELEMENTS, so this
            // search finds one.
            while (FLAG_ELEMENTS[index] != type)
                ++index;
            data = QByteArray(1, FlagValue(values, index) ? '\x01' : '\x00');
            break;
        }
        default: {
            for (int i = 0; i < ZoneDialogValues::OUTPUTS; ++i)
                if (OUTPUT_ELEMENTS[i] == type) {
                    data = EncodeOutput(values.Outputs[static_cast<size_t>(i)], error);
                    // The output's label is prefixed here because EncodeOutput's message does not
                    // name the field.
                    if (!data)
                        error = FieldNames().at(F_OUTPUT_FIRST + i) + QStringLiteral(": ") + error;
                }
            for (int i = 0; i < ZoneDialogValues::TIMES; ++i)
                if (TIME_ELEMENTS[i] == type)
                    data = EncodeTime(FieldNames().at(F_TIME_FIRST + i), values.Times[static_cast<size_t>(i)],
                                      error);
            break;
        }
        }
        // The first failure clears Changes and leaves Value empty, so no partial save can be sent.
        if (!data) {
            result.Error = error;
            result.Changes.clear();
            return result;
        }
        value.append(static_cast<char>(type));
        // The length is one byte. Example: a changed name "Hall" adds 00 04 followed by the four
        // Latin-1 bytes after the zone id byte.
        value.append(static_cast<char>(data->size()));
        value.append(*data);
    }
    result.Value = value;
    return result;
}

} // namespace ZoneConfigEncoder
