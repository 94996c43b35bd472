/*
 * Builds the text shown for an input key from the input record rather than from the key. Text
 * fields come back as they are and numbers in decimal. Type and balance go through the key table's
 * option texts, and the status goes through InputStatusText.
 */
#include "core/unit/InputKeyText.h"

#include "core/unit/FormatKeyValue.h"
#include "core/unit/InputObjectClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"

QString InputKeyText(int keyId, const InputObjectClass& input) {
    switch (keyId) {
    case KeyIds::KEY_INPUT_ADDRESS:
        return input.Address;
    case KeyIds::KEY_INPUT_DESCRIPTION:
        return input.Text;
    case KeyIds::KEY_INPUT_TYPE:
        return GetKeyOptionText(KeyIds::KEY_INPUT_TYPE, input.Type);
    case KeyIds::KEY_INPUT_BALANCED:
        return GetKeyOptionText(KeyIds::KEY_INPUT_BALANCED, input.Balance);
    case KeyIds::KEY_INPUT_MAX_TEMP:
        return QString::number(input.MaxTemp);
    case KeyIds::KEY_INPUT_MIN_TEMP:
        return QString::number(input.MinTemp);
    case KeyIds::KEY_INPUT_DELAYED:
        return QString::number(input.Delay);
    case KeyIds::KEY_INPUT_STATUS:
        return InputStatusText(input.Status);
    case KeyIds::KEY_INPUT_ANALOG_VALUE:
        return QString::number(input.Analog);
    case KeyIds::KEY_INPUT_INFO:
        return input.Info;
    case KeyIds::KEY_INPUT_ACKNOWLEDGE:
        // The row holds only its "Send Ack" button.
        return QStringLiteral(" ");
    // Any id the switch does not list gets the empty text, so the result alone cannot tell an
    // unlisted id from an empty field such as a blank address.
    default:
        return QString();
    }
}
