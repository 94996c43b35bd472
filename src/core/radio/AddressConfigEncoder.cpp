/*
 * Moves one device's address settings between its record and the editor values, and turns edited
 * values into radio commands. ValuesOf fills the editor from the record. BuildSave compares each
 * field with the record and builds a command only for the ones that changed. It returns either
 * every command or one error with no commands.
 */
#include "core/radio/AddressConfigEncoder.h"

#include "core/unit/IEEEObjectClass.h"

namespace AddressConfigEncoder {

bool HasInputs(int hardwareType) {
    return hardwareType == 5 || hardwareType == 6;
}

// For devices without inputs both input types stay -1, and BuildSave skips them as well as
// skipping the whole input step.
AddressConfigValues ValuesOf(const IEEEObjectClass& device) {
    AddressConfigValues values;
    values.Name = device.Name;
    values.ZoneText = QString::number(device.ZoneID);
    if (HasInputs(device.HW)) {
        values.InputTypes[0] = device.InputTypes[0];
        values.InputTypes[1] = device.InputTypes[1];
    }
    return values;
}

AddressConfigResult BuildSave(const IEEEObjectClass& device, const AddressConfigValues& values) {
    AddressConfigResult result;
    QList<RadioCommandResult> pending;
    if (values.Name != device.Name)
        pending.append(RadioCommandEncoder::SetDeviceName(device.Address, values.Name));

    // The zone text is parsed before any built command is checked, so an unreadable zone refuses
    // the save even when the name command was also refused; spaces around the number are allowed.
    const std::optional<qint64> zone = RadioCommandEncoder::ParseDecimal(values.ZoneText.trimmed());
    if (!zone) {
        result.Error =
            QStringLiteral("Zone \"") + values.ZoneText + QStringLiteral("\" is not a number (0-254)");
        return result;
    }
    if (*zone != device.ZoneID)
        pending.append(RadioCommandEncoder::SetDeviceZone(device.Address, *zone));

    if (HasInputs(device.HW)) {
        for (int input = 0; input < 2; ++input) {
            const int selected = values.InputTypes[input];
            // A selection of -1 never makes a command, and neither does one equal to the device's
            // current type.
            if (selected >= 0 && selected != device.InputTypes[static_cast<size_t>(input)])
                pending.append(RadioCommandEncoder::SetInputType(device.Address, input, selected));
        }
    }
    // The first refused command decides the result and any commands already copied are dropped, so
    // nothing goes out on an error. Example: a new name holding a tab plus a new zone give only
    // the name's error and an empty command list.
    for (const RadioCommandResult& command : pending) {
        if (!command.ok()) {
            result.Error = command.Error;
            result.Commands.clear();
            return result;
        }
        result.Commands.append(*command.Command);
    }
    return result;
}

} // namespace AddressConfigEncoder
