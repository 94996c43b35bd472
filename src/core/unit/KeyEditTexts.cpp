#include "core/unit/KeyEditTexts.h"

#include "core/unit/InputObjectClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/KeyObjectClass.h"
#include "core/unit/UnitInfoClass.h"

#include <QRegularExpression>
#include <cstdint>

namespace {

bool IsSignedByteKey(int keyId) {
    switch (keyId) {
    case KeyIds::KEY_MIN_TEMPERATURE:
    case KeyIds::KEY_MAX_TEMPERATURE:
    case KeyIds::KEY_MIN_TEMPERATURE_INPUT_1:
    case KeyIds::KEY_MIN_TEMPERATURE_INPUT_2:
    case KeyIds::KEY_MAX_TEMPERATURE_INPUT_1:
    case KeyIds::KEY_MAX_TEMPERATURE_INPUT_2:
        return true;
    default:
        return false;
    }
}

std::optional<QString> ReportedNumber(int32_t number) {
    if (number == InputObjectClass::NOT_REPORTED)
        return std::nullopt;
    return QString::number(number);
}

// An input key's value lives in its input record.
std::optional<QString> InputFieldText(int keyId, const InputObjectClass* input) {
    if (input == nullptr)
        return std::nullopt;
    switch (keyId) {
    case KeyIds::KEY_INPUT_DESCRIPTION:
        return input->Text;
    case KeyIds::KEY_INPUT_MAX_TEMP:
        return ReportedNumber(input->MaxTemp);
    case KeyIds::KEY_INPUT_MIN_TEMP:
        return ReportedNumber(input->MinTemp);
    case KeyIds::KEY_INPUT_DELAYED:
        return ReportedNumber(input->Delay);
    default:
        return std::nullopt;
    }
}

// Digits and blanks of one duration group; -1 when it holds anything else or more than two digits.
int DurationGroup(const QString& group) {
    if (group.size() > 2)
        return -1;
    int number = 0;
    for (const QChar c : group) {
        if (c == QLatin1Char(' '))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

QString TwoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QString> EditableKeyText(const KeyObjectClass& key, const InputObjectClass* input) {
    const uint16_t slot = FindKeyIndex(key.Id);
    if (slot == KEY_NOT_FOUND)
        return std::nullopt;
    if (UnitInfoClass::IsInputKey(key.Id))
        return InputFieldText(key.Id, input);
    if (key.Id == KeyIds::KEY_DEVICE_TC_LINK_KEY)
        return std::nullopt;
    // The raw type code: status keys (100 and up) have no editor to copy into.
    switch (KeyDefinitionAt(slot).Type) {
    case KEY_KIND_TEXT:
        return key.DataText();
    case KEY_KIND_NUMBER:
        // "-10" goes out as FF F6, whose low byte is what the unit holds.
        if (IsSignedByteKey(key.Id))
            return QString::number(static_cast<int8_t>(key.Value & 0xFF));
        return QString::number(key.Value);
    case KEY_KIND_TEXTLINES: {
        // The editor holds one row per line; sending joins the rows with CR LF again.
        QString text = key.DataText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
    default:
        return std::nullopt;
    }
}

QString DurationEditText(const QString& text) {
    const QStringList groups = text.split(QLatin1Char(':'));
    if (groups.size() > 3)
        return text;
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        numbers[i] = DurationGroup(groups.at(i));
        if (numbers[i] < 0)
            return text;
    }
    // Blanks alone are no time at all, not 00:00:00.
    if (!text.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return text;
    return TwoDigits(numbers[0]) + QLatin1Char(':') + TwoDigits(numbers[1]) + QLatin1Char(':') +
           TwoDigits(numbers[2]);
}
