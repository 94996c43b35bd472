/*
 * Builds the cell texts of the device and zone lists from a unit's devices and zones. Status bytes
 * become words through a bit table that the hardware type selects, numbers become fixed-width
 * hexadecimal or zero-padded decimal, and ADC readings are converted into volts and percent.
 * DeviceListRow and ZoneListRow each give one row in the order of DeviceListColumns and
 * ZoneListColumns, so a change to a row must be matched in its captions. The signal helpers read
 * the Radio Strength and Timeout cells back to choose a bar level.
 */
#include "core/radio/RadioListTexts.h"

#include "core/radio/RadioTexts.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ValueConversions.h"

namespace {

// Word n names bit n of a status byte, bit 0 being the lowest.
const char* const SMOKE_WORDS[8] = {"Fire",        "Temperature",   "Sabotage", "Test", "Siren activated",
                                    "Power fault", "Battery fault", "Offline"};
const char* const MINI_WORDS[8] = {"In 1",     "In 2",        "Out 1",         "Out 2",
                                   "Sabotage", "Power fault", "Battery fault", "Offline"};

// Hardware types 0-2 take the smoke words and 5 and 6 the two-input words; every other type has no
// words.
const char* const* WordsFor(int hardwareType) {
    if (hardwareType >= 0 && hardwareType <= 2)
        return SMOKE_WORDS;
    if (hardwareType == 5 || hardwareType == 6)
        return MINI_WORDS;
    return nullptr;
}

// Joins the words of the set bits from bit 0 upward with ". ": 0x41 on a smoke device gives "Fire.
// Battery fault". Empty when no bit is set or the type has no words.
QString StatusWords(uint8_t bits, int hardwareType) {
    const char* const* words = WordsFor(hardwareType);
    QString text;
    if (words == nullptr)
        return text;
    for (int bit = 0; bit < 8; ++bit) {
        if ((bits & (1u << bit)) == 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(". ");
        text += QLatin1String(words[bit]);
    }
    return text;
}

// Four upper-case hexadecimal digits, zero-padded: 0x1A2 gives "01A2".
QString Hex4(uint16_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// At least two digits; a larger value is not cut, so 125 hours stay "125".
QString TwoDigits(uint32_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Tenths as a decimal text: 37 gives "3.7".
QString Tenths(int tenths) {
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

// Only 1 reads "Yes"; 0 and every other value read "No".
QString YesNo(uint8_t value) {
    return value == 1 ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

// A status of 0 is "Normal"; for a type without words a non-zero status shows as its decimal
// number. Only a device in a zone (zoneId above 0) gets the zone part, and an alarm byte that
// gives no words, whether 0 or on a type without words, reads "(Zone Normal)".
QString TranslateIEEE_Status(uint8_t zigbeeStatus, uint8_t alarmStatus, int hardwareType, int zoneId) {
    QString text;
    if (zigbeeStatus == 0) {
        text = QStringLiteral("Normal");
    } else {
        text = StatusWords(zigbeeStatus, hardwareType);
        if (text.isEmpty())
            text = QString::number(zigbeeStatus);
    }
    if (zoneId > 0) {
        const QString zone = StatusWords(alarmStatus, hardwareType);
        text += zone.isEmpty() ? QStringLiteral(" (Zone Normal)")
                               : QStringLiteral(" (Zone Alarm ") + zone + QLatin1Char(')');
    }
    return text;
}

QString Translate_IEEE_Type(int code) {
    static const char* const TYPES[17] = {"Fire",
                                          "Burglary",
                                          "Assault",
                                          "Operational",
                                          "Water",
                                          "Temperature",
                                          "Acknowledge",
                                          "Activate",
                                          "Burglary Home",
                                          "Burglary Delayed",
                                          "Deactivate",
                                          "Activate Home",
                                          "Buy Alarm Wait Time",
                                          "Buy Activate Time",
                                          "Burglary Delayed Home",
                                          "Activate Forced",
                                          "Fire Forced"};
    // Codes are 1-based: code 1 is TYPES[0], "Fire"; 0, negative codes and codes above 17 give the
    // empty text.
    if (code < 1 || code > 17)
        return QString();
    return QString::fromLatin1(TYPES[code - 1]);
}

// Nineteen captions, in the order of DeviceListRow's cells and the DeviceListColumn indexes.
QStringList DeviceListColumns() {
    return {QStringLiteral("Pos"),         QStringLiteral("Address"),        QStringLiteral("NWK"),
            QStringLiteral("Parent NWK"),  QStringLiteral("Parent List"),    QStringLiteral("Name"),
            QStringLiteral("Zone (Area)"), QStringLiteral("Status"),         QStringLiteral("Disabled"),
            QStringLiteral("Input Types"), QStringLiteral("Radio Strength"), QStringLiteral("Resends"),
            QStringLiteral("Com Errors"),  QStringLiteral("Joins"),          QStringLiteral("Battery"),
            QStringLiteral("Main Power"),  QStringLiteral("Timeout"),        QStringLiteral("Product"),
            QStringLiteral("Info")};
}

// Zero-padded to three digits: 7 gives "007"; 1000 and above simply grow longer.
QString DeviceListPosText(int index) {
    return QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
}

// 3725 seconds give "01:02:05".
QString TimeoutText(uint32_t seconds) {
    if (seconds == 0)
        return QStringLiteral("Offline");
    return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60);
}

QStringList DeviceListRow(const UnitInfoClass& unit, int index, const IEEEObjectClass& d) {
    // Parent list slots holding 0 are empty and skipped; the others are joined with ", ".
    QString parents;
    for (const uint16_t entry : d.ParentList) {
        if (entry == 0)
            continue;
        if (!parents.isEmpty())
            parents += QStringLiteral(", ");
        parents += ParentNwkText(entry);
    }
    QString zone =
        unit.GetZoneName(d.ZoneID) + QStringLiteral(" (") + unit.GetZoneArea(d.ZoneID) + QLatin1Char(')');
    // With both the zone name and the area empty the text is " ()", 3 characters, so a length
    // under 4 marks an unknown zone: a non-zero zone ID then asks for a zone download, and zone 0
    // shows a single space.
    if (zone.size() < 4)
        zone = d.ZoneID != 0 ? QString::number(d.ZoneID) + QStringLiteral(". Download zones...")
                             : QStringLiteral(" ");
    // Only hardware types 5 and 6 have two inputs and show their input types; other devices leave
    // that cell blank.
    const bool inputs = d.HW == 5 || d.HW == 6;
    const int battery = AdcToBatteryVoltage(d.Battery);
    // Only types 2 and 6 show a supply voltage; 37 tenths from the conversion and a Power of 812
    // give "3.7V / 812ADC"; others show "-".
    const QString power = (d.HW == 2 || d.HW == 6)
                              ? Tenths(AdcToSupplyVoltage(d.Power)) + QStringLiteral("V / ") +
                                    QString::number(d.Power) + QStringLiteral("ADC")
                              : QStringLiteral("-");
    // The Radio Strength cell ends in "%" and the Timeout cell comes from TimeoutText, the forms
    // PercentOfCell and IsOfflineTimeoutCell read back.
    return {DeviceListPosText(index),
            d.Address,
            Hex4(d.NWK),
            Hex4(d.ParentNWK),
            parents,
            d.Name,
            zone,
            TranslateIEEE_Status(d.ZigbeeStatus, d.AlarmStatus, d.HW, d.ZoneID),
            d.Disabled == 1 ? QStringLiteral("Yes") : QStringLiteral(" "),
            inputs ? Translate_IEEE_Type(d.InputTypes[0]) + QStringLiteral(" / ") +
                         Translate_IEEE_Type(d.InputTypes[1])
                   : QStringLiteral(" "),
            QString::number(Translate_IEEE_RSSI(d.RSSIdet)) + QLatin1Char('%'),
            QString::number(d.Resends),
            QString::number(d.ComErrors),
            QString::number(d.Joins),
            QString::number(AdcToBatteryPercent(d.Battery)) + QStringLiteral("% (") + Tenths(battery) +
                QStringLiteral("V / ") + QString::number(d.Battery) + QStringLiteral("ADC)"),
            power,
            TimeoutText(d.TimeoutTimer),
            d.FirmwareVersion + QStringLiteral(" - ") + d.FirmwareDate,
            d.SpecVariableString};
}

QString ParentHint(const UnitInfoClass& unit, const IEEEObjectClass& device) {
    // A ParentNWK of 0 is the gateway; otherwise the parent is looked up by its four-digit NWK
    // text, and when no device matches that text is shown.
    if (device.ParentNWK == 0)
        return QStringLiteral("Parent: Gateway");
    const IEEEObjectClass* parent = unit.FindUnitIEEE(Hex4(device.ParentNWK));
    return QStringLiteral("Parent: ") + (parent != nullptr ? parent->Name : Hex4(device.ParentNWK));
}

QString ParentListHint(const UnitInfoClass& unit, const IEEEObjectClass& device) {
    QStringList names;
    // 0 marks an empty slot and 0xFFFF the gateway; entries that match no known device are left
    // out of the hint.
    for (const uint16_t entry : device.ParentList) {
        if (entry == 0)
            continue;
        if (entry == 0xFFFF) {
            names.append(QStringLiteral("Gateway"));
        } else if (const IEEEObjectClass* parent = unit.FindUnitIEEE(Hex4(entry))) {
            names.append(parent->Name);
        }
    }
    if (names.isEmpty())
        return QString();
    return QStringLiteral("Parent list: ") + names.join(QStringLiteral(", "));
}

QStringList ZoneListColumns() {
    // Fourteen captions, in the order of ZoneListRow's cells.
    return {QStringLiteral("ZoneID"),
            QStringLiteral("Name"),
            QString::fromUtf8("Område"),
            QStringLiteral("Status"),
            QStringLiteral("2-Section Dep."),
            QStringLiteral("Auto Ack"),
            QStringLiteral("Delayed Outputs"),
            QStringLiteral("Control Delay Time"),
            QStringLiteral("Alarm Lookup Time"),
            QStringLiteral("Activation Output"),
            QStringLiteral("Alarm Output"),
            QStringLiteral("Fault Output"),
            QStringLiteral("Alarm Output Time"),
            QStringLiteral("Fault Output Time")};
}

QString ZoneStatusText(uint8_t status) {
    static const char* const TEXTS[] = {"Not used", "Disarmed", "Armed", "Armed Home"};
    // Status 0-3 has a text; 4 and above give the empty text.
    return status < 4 ? QString::fromLatin1(TEXTS[status]) : QString();
}

QStringList ZoneListRow(const ZoneObjectClass& z) {
    const QString between = QStringLiteral(" / ");
    // Alarm and fault outputs come in pairs, shown as "first / second".
    return {QString::number(z.ZoneID),
            z.Name,
            z.AreaID,
            ZoneStatusText(z.Status),
            YesNo(z.TwoSection),
            YesNo(z.AutoAck),
            YesNo(z.OutputDelay),
            QString::number(z.ZoneControlDelayReloadTime),
            QString::number(z.AlarmLookupReloadTime),
            z.ActivationOutput.Text(),
            z.AlarmOutputs[0].Text() + between + z.AlarmOutputs[1].Text(),
            z.FaultOutputs[0].Text() + between + z.FaultOutputs[1].Text(),
            QString::number(z.AlarmOutputReloadTime),
            QString::number(z.FaultOutputReloadTime)};
}

// Offline outranks any percent. Below SIGNAL_FAIR_FROM is Weak, below SIGNAL_GOOD_FROM Fair, the
// rest Good: 19 gives Weak, 34 Fair, 35 Good.
SignalLevel SignalLevelOf(int percent, bool offline) {
    if (offline)
        return SignalLevel::Offline;
    if (percent < SIGNAL_FAIR_FROM)
        return SignalLevel::Weak;
    if (percent < SIGNAL_GOOD_FROM)
        return SignalLevel::Fair;
    return SignalLevel::Good;
}

QString SignalLevelWord(SignalLevel level) {
    switch (level) {
    case SignalLevel::Offline:
        return QStringLiteral("Offline");
    case SignalLevel::Weak:
        return QStringLiteral("Weak");
    case SignalLevel::Fair:
        return QStringLiteral("Fair");
    case SignalLevel::Good:
        // Good leaves the switch for the final return, which also answers any value outside the
        // four levels.
        break;
    }
    return QStringLiteral("Good");
}

QString SignalLegendText() {
    // The thresholds are written out in this text and must change together with SIGNAL_FAIR_FROM
    // and SIGNAL_GOOD_FROM.
    return QStringLiteral("Signal: Weak below 20 %, Fair 20-34 %, Good 35 % and up, Offline grey");
}

// Drops one trailing "%" and reads the rest as a whole number; text that is not one gives 0.
int PercentOfCell(const QString& cell) {
    QString number = cell;
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok ? value : 0;
}

bool IsOfflineTimeoutCell(const QString& cell) {
    // "00:00:00" and the "Offline" that TimeoutText writes for 0 both mark the device offline.
    return cell == QLatin1String("00:00:00") || cell == QLatin1String("Offline");
}
