#pragma once

#include "core/radio/RadioCommandEncoder.h"

#include <QList>
#include <QString>

class IEEEObjectClass;

// "Address Config" of one device: name, zone and, for two-input devices, the two input types.
// "Save" checks every field before anything goes out, then sends one KEY_DEVICE_PARAM entry per
// changed field, each in a request of its own, in this order: name, zone, input 1, input 2.
struct AddressConfigValues {
    QString Name;
    QString ZoneText;
    // Selected option index of "Input Type 1:" and "Input Type 2:"; -1 when nothing is selected
    // or the rows are hidden (devices without inputs).
    int InputTypes[2] = {-1, -1};
};

struct AddressConfigResult {
    QList<RadioCommand> Commands; // in sending order; empty with nothing changed
    QString Error;                // a refused field: nothing at all is sent

    bool ok() const { return Error.isEmpty(); }
};

namespace AddressConfigEncoder {

// Hardware types with two inputs (and two outputs).
bool HasInputs(int hardwareType);

AddressConfigValues ValuesOf(const IEEEObjectClass& device);
AddressConfigResult BuildSave(const IEEEObjectClass& device, const AddressConfigValues& values);

} // namespace AddressConfigEncoder
