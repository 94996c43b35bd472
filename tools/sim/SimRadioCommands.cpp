// The device and zone commands the tool writes, and the passing of time.
#include "core/protocol/ByteReader.h"
#include "core/radio/RadioCommandEncoder.h"
#include "core/unit/KeyIds.h"
#include "sim/SimRadioNetwork.h"

#include <algorithm>

namespace {

// Full length of a device's supervision timer in seconds. TimeoutTimer counts down from it, and
// each poll of an online device sets it back, so 10800 minus the timer is the time since the last
// poll.
constexpr quint32 SUPERVISION_SECONDS = 10800;
// Siren requests are clamped to this many seconds: a request for 45 sounds for 30.
constexpr quint16 MAX_SIREN_SECONDS = 30;

// Device status bits.
constexpr quint8 STATUS_SIREN = 0x10;
// Output bits for KEY_CONTROL_OUTPUT: output index 0 uses this bit, index 1 the next.
constexpr quint8 STATUS_OUT_1 = 0x04;
constexpr quint8 STATUS_OUT_2 = 0x08;
// Set on a device that is admitted but has not joined.
constexpr quint8 STATUS_OFFLINE = 0x80;

// Packet loss for a radio test, from the magnitude of the device's RSSIdet. For example, -70 gives
// 70, which is at most 75, so 8 percent is lost. An offline device loses every packet.
quint8 LossPercentForSignal(const SimRadioDevice& device) {
    if (!device.IsOnline())
        return 100;
    const int magnitude = qAbs(int(device.RSSIdet));
    if (magnitude <= 60)
        return 2;
    if (magnitude <= 75)
        return 8;
    if (magnitude <= 85)
        return 20;
    return 45;
}

} // namespace

// Returns true for every key this switch handles, even when the value is malformed or names no
// known device; only other keys return false. Values that start with an address carry it as
// ADDRESS_TEXT_LENGTH bytes of text, and any arguments follow.
bool SimRadioNetwork::ApplyWrite(quint16 keyId, const QByteArray& value) {
    switch (keyId) {
    case KeyIds::KEY_ADD_DEVICE: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        // Writes for the all-nodes address, the gateway or an address already present are ignored,
        // so a repeated add never makes a second record.
        if (!ieee || IsAllNodes(*ieee) || IsGatewayNode(*ieee) || FindDevice(*ieee) != nullptr)
            return true;
        // Admitted but not joined yet: no network address and no radio contact.
        SimRadioDevice device;
        device.Pos = FreeSlot();
        device.Ieee = *ieee;
        device.NWK = NWK_UNASSIGNED;
        device.ParentNWK = NWK_UNASSIGNED;
        device.ZigbeeStatus = STATUS_OFFLINE;
        // Inserting before the first device with a larger Pos keeps Devices ordered by position.
        const auto at = std::find_if(Devices.begin(), Devices.end(),
                                     [&device](const SimRadioDevice& d) { return d.Pos > device.Pos; });
        Devices.insert(at, device);
        return true;
    }
    case KeyIds::KEY_DELETE_DEVICE: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        // Removes every device with that address; an unknown or unreadable address changes
        // nothing.
        if (ieee)
            Devices.removeIf([&ieee](const SimRadioDevice& d) { return d.Ieee == *ieee; });
        return true;
    }
    case KeyIds::KEY_ACTIVATE_SIREN: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        SimRadioDevice* device = ieee ? FindDevice(*ieee) : nullptr;
        ByteReader args(value.mid(ADDRESS_TEXT_LENGTH));
        // The big-endian count is clamped before args.ok() is checked, but a short value never
        // reaches the device because of the test below.
        const quint16 seconds = qMin(args.readU16BE(), MAX_SIREN_SECONDS);
        // Offline devices and minis are left alone. A count of 0 stops the siren by clearing the
        // siren bit.
        if (device != nullptr && args.ok() && device->IsOnline() && !device->IsMini()) {
            device->SirenSecondsLeft = seconds;
            device->ZigbeeStatus =
                seconds > 0 ? (device->ZigbeeStatus | STATUS_SIREN) : (device->ZigbeeStatus & ~STATUS_SIREN);
        }
        return true;
    }
    case KeyIds::KEY_DEVICE_PARAM:
        ApplyDeviceParam(value);
        return true;
    case KeyIds::KEY_SET_ZONE:
        ApplySetZone(value);
        return true;
    // Zone 0xFF deletes every zone. Devices in a deleted zone fall back to zone 0, and devices
    // already in zone 0 are left as they are.
    case KeyIds::KEY_DELETE_ZONE: {
        if (value.isEmpty())
            return true;
        const quint8 zoneId = static_cast<quint8>(value.at(0));
        const auto gone = [zoneId](quint8 id) { return zoneId == 0xFF || id == zoneId; };
        Zones.removeIf([&gone](const SimZone& z) { return gone(z.ZoneID); });
        for (SimRadioDevice& device : Devices) {
            if (device.ZoneID != 0 && gone(device.ZoneID))
                device.ZoneID = 0;
        }
        return true;
    }
    case KeyIds::KEY_ZONE_CONTROL: {
        ByteReader args(value);
        const quint8 zoneId = args.readU8();
        const quint8 command = args.readU8();
        SimZone* zone = FindZone(zoneId);
        // Commands 1 to 3 become the zone status as they stand; other commands and unknown zones
        // are ignored.
        if (args.ok() && zone != nullptr && command >= 1 && command <= 3)
            zone->Status = command;
        return true;
    }
    case KeyIds::KEY_ACK_ZONE: {
        if (value.isEmpty())
            return true;
        const quint8 zoneId = static_cast<quint8>(value.at(0));
        // Clears AlarmStatus on every device in the zone, whether or not a zone with that id
        // exists.
        for (SimRadioDevice& device : Devices) {
            if (device.ZoneID == zoneId)
                device.AlarmStatus = 0;
        }
        return true;
    }
    case KeyIds::KEY_CONTROL_OUTPUT: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        SimRadioDevice* device = ieee ? FindDevice(*ieee) : nullptr;
        ByteReader args(value.mid(ADDRESS_TEXT_LENGTH));
        const quint8 on = args.readU8();
        const quint8 output = args.readU8();
        // Only online minis have outputs. A nonzero on byte sets the output's status bit and zero
        // clears it; output numbers above 1 are ignored.
        if (device != nullptr && args.ok() && device->IsMini() && device->IsOnline() && output <= 1) {
            const quint8 bit = output == 0 ? STATUS_OUT_1 : STATUS_OUT_2;
            device->ZigbeeStatus = on != 0 ? (device->ZigbeeStatus | bit) : (device->ZigbeeStatus & ~bit);
        }
        return true;
    }
    case KeyIds::KEY_FLASH_LED:
        return true; // the LED blinks; nothing the unit reports changes
    case KeyIds::KEY_CLEAR_RESENDS: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        if (SimRadioDevice* device = ieee ? FindDevice(*ieee) : nullptr)
            device->Resends = 0;
        return true;
    }
    case KeyIds::KEY_SIMULATE: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        if (SimRadioDevice* device = ieee ? FindDevice(*ieee) : nullptr)
            ApplySimulate(*device, value.mid(ADDRESS_TEXT_LENGTH));
        return true;
    }
    case KeyIds::KEY_GET_NEIGHBORS:
        // Only hands the value to QueueOwners with the pending neighbor list; no table changes in
        // this call.
        QueueOwners(PendingNeighborOwners, value);
        return true;
    case KeyIds::KEY_GET_ROUTES:
        QueueOwners(PendingRouteOwners, value);
        return true;
    case KeyIds::KEY_TEST_PACKETS: {
        const std::optional<QByteArray> ieee = CommandAddress(value);
        const SimRadioDevice* device = ieee ? FindDevice(*ieee) : nullptr;
        ByteReader args(value.mid(ADDRESS_TEXT_LENGTH));
        const quint16 count = args.readU16BE();
        // A test needs a known device and a nonzero packet count; anything else is dropped without
        // error.
        if (device == nullptr || !args.ok() || count == 0)
            return true;
        SimRadioTest test;
        test.TestTimer = 0xFFFF;
        test.TestCount = count;
        test.TestUnitNWK = device->NWK;
        // The loss rate is fixed when the test starts, from the device's signal at that moment.
        test.LossPercent = LossPercentForSignal(*device);
        // A new test keeps the PacketsPerReport of the last test in the list.
        if (!Tests.isEmpty())
            test.PacketsPerReport = Tests.last().PacketsPerReport;
        StartTest(test);
        return true;
    }
    default:
        return false;
    }
}

// The value is the address text, one parameter byte, then the parameter's data.
void SimRadioNetwork::ApplyDeviceParam(const QByteArray& value) {
    const std::optional<QByteArray> ieee = CommandAddress(value);
    if (!ieee)
        return;
    ByteReader args(value.mid(ADDRESS_TEXT_LENGTH));
    const quint8 param = args.readU8();
    // rest starts just past the parameter byte, at the same place the reader has reached.
    const QByteArray rest = value.mid(ADDRESS_TEXT_LENGTH + 1);
    if (!args.ok())
        return;
    const auto apply = [&](SimRadioDevice& device) {
        switch (param) {
        // The name is cut at the first NUL and every 0x1F byte is removed, then at most 64 Latin-1
        // characters are kept. For example, "Hall\x1F" "1\0xx" becomes "Hall1".
        case RadioCommandEncoder::PARAM_NAME: {
            QByteArray name = rest;
            const qsizetype end = name.indexOf('\0');
            if (end >= 0)
                name.truncate(end);
            name.replace(char(0x1F), QByteArray());
            device.Name = QString::fromLatin1(name.left(64));
            break;
        }
        case RadioCommandEncoder::PARAM_ZONE:
            if (!rest.isEmpty())
                device.ZoneID = static_cast<quint8>(rest.at(0));
            break;
        case RadioCommandEncoder::PARAM_DISABLED:
            if (!rest.isEmpty())
                device.Disabled = rest.at(0) != 0 ? 1 : 0;
            break;
        case RadioCommandEncoder::PARAM_INPUT_TYPE:
            // The first byte picks input 0 or 1 and the second is its type. Only minis take input
            // types.
            if (rest.size() >= 2 && quint8(rest.at(0)) <= 1 && device.IsMini())
                device.InputTypes[quint8(rest.at(0))] = static_cast<quint8>(rest.at(1));
            break;
        case RadioCommandEncoder::PARAM_CLEAR_COM_ERRORS:
            device.ComErrors = 0;
            break;
        default:
            break;
        }
    };
    // The all-nodes address applies the parameter to every device; any other address applies it
    // only to that device, if it is known.
    if (IsAllNodes(*ieee)) {
        for (SimRadioDevice& device : Devices)
            apply(device);
    } else if (SimRadioDevice* device = FindDevice(*ieee)) {
        apply(*device);
    }
}

void SimRadioNetwork::ApplySetZone(const QByteArray& value) {
    ByteReader reader(value);
    // The first byte is the zone id. 0 asks for a new zone, and 0xFF is never a valid zone.
    quint8 zoneId = reader.readU8();
    if (!reader.ok() || zoneId == 0xFF)
        return;
    // For example, with zones 1, 2 and 4 a new zone gets 3. When ids 1 to 254 are all taken, the
    // write is dropped.
    if (zoneId == 0) {
        // A new zone takes the lowest free id.
        for (zoneId = 1; zoneId < 0xFF && FindZone(zoneId) != nullptr; ++zoneId) {
        }
        if (zoneId == 0xFF)
            return;
    }
    if (FindZone(zoneId) == nullptr) {
        SimZone zone;
        zone.ZoneID = zoneId;
        // Zones are kept ordered by ZoneID, so a new zone goes before the first one with a larger
        // id.
        const auto at = std::find_if(Zones.begin(), Zones.end(),
                                     [zoneId](const SimZone& z) { return z.ZoneID > zoneId; });
        Zones.insert(at, zone);
    }
    // The zone is looked up again after any insert, so the pointer refers to the current list.
    SimZone* zone = FindZone(zoneId);
    // The rest of the value holds type-length-value elements: a type byte, a length byte, then
    // that many bytes of data.
    while (reader.remaining() >= 2) {
        const quint8 type = reader.readU8();
        const quint8 length = reader.readU8();
        const QByteArray data = reader.readBytes(length);
        if (!reader.ok())
            break; // an element that runs past the value is dropped
        zone->ApplyElement(type, data);
    }
}

void SimRadioNetwork::ApplySimulate(SimRadioDevice& device, const QByteArray& args) {
    // The first byte picks which field to overwrite. Arguments that are too short leave the device
    // as it was.
    ByteReader reader(args);
    const quint8 kind = reader.readU8();
    switch (kind) {
    case RadioCommandEncoder::SIMULATE_STATUS: {
        const quint8 status = reader.readU8();
        if (reader.ok())
            device.ZigbeeStatus = status;
        break;
    }
    case RadioCommandEncoder::SIMULATE_BATTERY: {
        const quint16 battery = reader.readU16BE();
        if (reader.ok())
            device.Battery = battery;
        break;
    }
    case RadioCommandEncoder::SIMULATE_TEMPERATURE: {
        const quint8 temperature = reader.readU8();
        if (reader.ok())
            device.SpecVar[0] = static_cast<quint16>((device.SpecVar[0] & 0xFF00) | temperature);
        break;
    }
    case RadioCommandEncoder::SIMULATE_POLL_TIME: {
        const quint16 poll = reader.readU16BE();
        if (reader.ok())
            device.PollTime = poll;
        break;
    }
    default:
        break;
    }
}

// The siren countdown runs for every device, offline ones too; only online devices run their
// supervision timer.
void SimRadioNetwork::AdvanceSeconds(int seconds) {
    if (seconds <= 0)
        return;
    for (SimRadioDevice& device : Devices) {
        if (device.SirenSecondsLeft > 0) {
            // The countdown stops at zero. For example, with 30 seconds left, advancing 45 seconds
            // gives 0 and clears the siren bit.
            device.SirenSecondsLeft = static_cast<quint16>(qMax(0, int(device.SirenSecondsLeft) - seconds));
            if (device.SirenSecondsLeft == 0)
                device.ZigbeeStatus &= ~STATUS_SIREN;
        }
        if (!device.IsOnline())
            continue;
        // An online device checks in once per poll time, which restarts its supervision timer;
        // in between the timer runs down.
        const quint32 sincePoll = SUPERVISION_SECONDS - qMin(device.TimeoutTimer, SUPERVISION_SECONDS);
        // Example with PollTime 60 and a timer of 10780: sincePoll is 20. Advancing 50 seconds
        // gives 70, which is at least 60, so a poll happened and the timer becomes 10800 - 70 % 60
        // = 10790. Without a poll time, or before the next poll, the timer only runs down and is
        // kept at least 1: a timer of 5 advanced 10 seconds becomes 1.
        if (device.PollTime > 0 && sincePoll + quint32(seconds) >= device.PollTime)
            device.TimeoutTimer = SUPERVISION_SECONDS - (sincePoll + quint32(seconds)) % device.PollTime;
        else
            device.TimeoutTimer = qMax<qint64>(1, qint64(device.TimeoutTimer) - seconds);
    }
}
