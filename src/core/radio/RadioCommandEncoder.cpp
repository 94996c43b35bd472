/*
 * Checks user input for radio commands and builds each command as a key plus a byte payload, or
 * returns a refusal with a readable message and no command. Device payloads start with the 16
 * address characters themselves. What follows depends on the command: a parameter byte and its
 * data for KEY_DEVICE_PARAM, a kind byte for KEY_SIMULATE, big-endian 16-bit numbers for counts
 * and times. Zone commands carry only the zone byte and any command byte. RadioAddress checks and
 * normalizes the address text that all device commands depend on.
 */
#include "core/radio/RadioCommandEncoder.h"

#include "core/unit/KeyIds.h"

namespace {

// upperOnly is what IsAddressText uses, so only upper-case hex counts as a stored address;
// Normalize passes false and upper-cases afterwards.
bool IsHexDigit(QChar c, bool upperOnly) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return true;
    if (u >= 'A' && u <= 'F')
        return true;
    return !upperOnly && u >= 'a' && u <= 'f';
}

// The 16 hex characters are sent as 16 Latin-1 bytes, not packed into 8 binary bytes; callers have
// already checked them as hex digits, so the conversion loses nothing.
QByteArray AddressBytes(const QString& address) {
    return address.toLatin1();
}

// High byte first: 300 is appended as 0x01 0x2C.
void AppendU16BE(QByteArray& value, quint16 number) {
    value.append(static_cast<char>(number >> 8));
    value.append(static_cast<char>(number & 0xFF));
}

RadioCommand Post(quint16 key, QByteArray value) {
    return RadioCommand{RadioCommand::Post, key, std::move(value)};
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One device, never the all-devices address: that would command every device of the network.
std::optional<QString> SingleDeviceError(const QString& address) {
    if (!RadioAddress::IsAddressText(address))
        return QStringLiteral("Address ") + Quoted(address) + QStringLiteral(" is not 16 hexadecimal digits");
    if (address == QLatin1String(RadioAddress::ALL))
        return QStringLiteral("Address FFFFFFFFFFFFFFFF means all devices; this command takes one device");
    return std::nullopt;
}

std::optional<QString> AnyAddressError(const QString& address) {
    if (!RadioAddress::IsAddressText(address))
        return QStringLiteral("Address ") + Quoted(address) + QStringLiteral(" is not 16 hexadecimal digits");
    return std::nullopt;
}

// Builds messages such as "Count 0 is out of range (1-65535)" from RangeError("Count", 0, 1,
// 65535).
QString RangeError(const char* field, qint64 value, qint64 low, qint64 high) {
    return QLatin1String(field) + QLatin1Char(' ') + QString::number(value) +
           QStringLiteral(" is out of range (") + QString::number(low) + QLatin1Char('-') +
           QString::number(high) + QLatin1Char(')');
}

// 255 is checked before the range so it gets its own message; only DeleteAllZones sends that byte.
std::optional<QString> ZoneIdError(qint64 zoneId) {
    if (zoneId == 255)
        return QStringLiteral("Zone 255 means all zones; this command takes one zone (0-254)");
    if (zoneId < 0 || zoneId > RadioCommandEncoder::ZONE_ID_MAX)
        return RangeError("Zone", zoneId, 0, RadioCommandEncoder::ZONE_ID_MAX);
    return std::nullopt;
}

// The payload is the address, plus 0x00 0x0A when withTail is set; the all-devices address is
// always refused here.
RadioCommandResult AddressOnly(quint16 key, const QString& address, bool withTail) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    QByteArray value = AddressBytes(address);
    // The unit's own trailer of the LED, resend and output commands; sent unchanged.
    if (withTail)
        value.append('\x00').append('\x0A');
    return RadioCommandResult::Of(Post(key, value));
}

// Builds a Read command rather than a Post; allowAll decides whether the all-devices address
// passes.
RadioCommandResult NodeRead(quint16 key, const QString& address, bool allowAll) {
    const auto error = allowAll ? AnyAddressError(address) : SingleDeviceError(address);
    if (error)
        return RadioCommandResult::Refused(*error);
    return RadioCommandResult::Of(RadioCommand{RadioCommand::Read, key, AddressBytes(address)});
}

RadioCommandResult NodePost(quint16 key, const QString& address) {
    if (const auto error = AnyAddressError(address))
        return RadioCommandResult::Refused(*error);
    return RadioCommandResult::Of(Post(key, AddressBytes(address)));
}

// Payload is address, one parameter byte, then the parameter's data, which may be empty as for
// ClearComErrors.
RadioCommandResult DeviceParam(const QString& address, quint8 parameter, const QByteArray& data,
                               bool allowAll) {
    const auto error = allowAll ? AnyAddressError(address) : SingleDeviceError(address);
    if (error)
        return RadioCommandResult::Refused(*error);
    QByteArray value = AddressBytes(address);
    value.append(static_cast<char>(parameter));
    value.append(data);
    return RadioCommandResult::Of(Post(KeyIds::KEY_DEVICE_PARAM, value));
}

// Shared by battery and poll time: address, kind byte, then the value as two bytes, e.g. 3000
// becomes 0x0B 0xB8; values outside 0-65535 are refused, not truncated.
RadioCommandResult Simulate16(const QString& address, quint8 kind, qint64 number, const char* field) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    if (number < 0 || number > 0xFFFF)
        return RadioCommandResult::Refused(RangeError(field, number, 0, 0xFFFF));
    QByteArray value = AddressBytes(address);
    value.append(static_cast<char>(kind));
    AppendU16BE(value, static_cast<quint16>(number));
    return RadioCommandResult::Of(Post(KeyIds::KEY_SIMULATE, value));
}

} // namespace

// Exactly LENGTH characters, each 0-9 or A-F; lower case fails here, so text goes through
// Normalize first.
bool RadioAddress::IsAddressText(const QString& text) {
    if (text.size() != LENGTH)
        return false;
    for (const QChar c : text)
        if (!IsHexDigit(c, true))
            return false;
    return true;
}

// "all" and "gateway" in any case map to their fixed addresses; other text must be LENGTH hex
// digits of either case and comes back upper-cased, e.g. "0123456789abcdef" becomes
// "0123456789ABCDEF".
std::optional<QString> RadioAddress::Normalize(const QString& text) {
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(ALL);
    if (text.compare(QLatin1String("gateway"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(GATEWAY);
    if (text.size() != LENGTH)
        return std::nullopt;
    for (const QChar c : text)
        if (!IsHexDigit(c, false))
            return std::nullopt;
    return text.toUpper();
}

namespace RadioCommandEncoder {

std::optional<QString> SingleDeviceRefusal(const QString& address) {
    return SingleDeviceError(address);
}

// Empty text, a bare sign, spaces or more than 18 digits give no value; the 18-digit limit keeps
// toLongLong from overflowing qint64.
std::optional<qint64> ParseDecimal(const QString& text) {
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))
        i = 1;
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

// A bad address gets this command's own message first; AddressOnly then still refuses the
// all-devices address.
RadioCommandResult AddDevice(const QString& address) {
    if (!RadioAddress::IsAddressText(address))
        return RadioCommandResult::Refused(QStringLiteral("Wrong IEEE Format"));
    return AddressOnly(KeyIds::KEY_ADD_DEVICE, address, false);
}

RadioCommandResult DeleteDevice(const QString& address) {
    return AddressOnly(KeyIds::KEY_DELETE_DEVICE, address, false);
}

RadioCommandResult GetChilds(const QString& address) {
    return NodeRead(KeyIds::KEY_GET_CHILDS, address, false);
}

RadioCommandResult GetNeighbors(const QString& address) {
    return NodePost(KeyIds::KEY_GET_NEIGHBORS, address);
}

RadioCommandResult GetRoutes(const QString& address) {
    return NodePost(KeyIds::KEY_GET_ROUTES, address);
}

// Zero or fewer seconds is refused, but a value above SIREN_MAX_SECONDS is lowered to that maximum
// and sent.
RadioCommandResult ActivateSiren(const QString& address, qint64 seconds) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    if (seconds <= 0)
        return RadioCommandResult::Refused(RangeError("Seconds", seconds, 1, SIREN_MAX_SECONDS), true);
    QByteArray value = AddressBytes(address);
    AppendU16BE(value, static_cast<quint16>(std::min<qint64>(seconds, SIREN_MAX_SECONDS)));
    return RadioCommandResult::Of(Post(KeyIds::KEY_ACTIVATE_SIREN, value));
}

// Output numbers are 1-based for the user and 0-based on the wire: output 1 with on set gives the
// bytes 0x01 0x00 after the address, then the 0x00 0x0A trailer.
RadioCommandResult ControlOutput(const QString& address, qint64 output, bool on) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    if (output < 1 || output > OUTPUT_MAX)
        return RadioCommandResult::Refused(RangeError("Output", output, 1, OUTPUT_MAX));
    QByteArray value = AddressBytes(address);
    value.append(on ? '\x01' : '\x00');
    value.append(static_cast<char>(output - 1));
    value.append('\x00').append('\x0A');
    return RadioCommandResult::Of(Post(KeyIds::KEY_CONTROL_OUTPUT, value));
}

RadioCommandResult FlashLed(const QString& address) {
    return AddressOnly(KeyIds::KEY_FLASH_LED, address, true);
}

RadioCommandResult ClearResends(const QString& address) {
    return AddressOnly(KeyIds::KEY_CLEAR_RESENDS, address, true);
}

// Both ends of the range are refused with the same message; only the too-small case passes true to
// Refused.
RadioCommandResult TestPackets(const QString& address, qint64 count) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    if (count <= 0)
        return RadioCommandResult::Refused(RangeError("Count", count, 1, 0xFFFF), true);
    if (count > 0xFFFF)
        return RadioCommandResult::Refused(RangeError("Count", count, 1, 0xFFFF));
    QByteArray value = AddressBytes(address);
    AppendU16BE(value, static_cast<quint16>(count));
    return RadioCommandResult::Of(Post(KeyIds::KEY_TEST_PACKETS, value));
}

// Characters are checked before length, so a too-long name holding a control character reports the
// character. Each Latin-1 character is one byte, so DEVICE_NAME_MAX limits bytes as well, and the
// name is sent with a terminating 0x00; an empty name sends only that byte.
RadioCommandResult SetDeviceName(const QString& address, const QString& name) {
    for (const QChar c : name) {
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return RadioCommandResult::Refused(
                QStringLiteral("Name ") + Quoted(name) +
                QStringLiteral(" holds a character a device name cannot hold (control characters and "
                               "characters outside Latin-1)"));
    }
    if (name.size() > DEVICE_NAME_MAX)
        return RadioCommandResult::Refused(QStringLiteral("Name ") + Quoted(name) +
                                           QStringLiteral(" is longer than ") +
                                           QString::number(DEVICE_NAME_MAX) + QStringLiteral(" characters"));
    QByteArray data = name.toLatin1();
    data.append('\x00');
    return DeviceParam(address, PARAM_NAME, data, false);
}

// Range only: 255 gets no special message here, and the zone goes out as a single byte.
RadioCommandResult SetDeviceZone(const QString& address, qint64 zoneId) {
    if (zoneId < 0 || zoneId > ZONE_ID_MAX)
        return RadioCommandResult::Refused(RangeError("Zone", zoneId, 0, ZONE_ID_MAX));
    return DeviceParam(address, PARAM_ZONE, QByteArray(1, static_cast<char>(zoneId)), false);
}

// This parameter and ClearComErrors accept the all-devices address; the other parameters take one
// device.
RadioCommandResult SetDeviceDisabled(const QString& address, bool disabled) {
    return DeviceParam(address, PARAM_DISABLED, QByteArray(1, disabled ? '\x01' : '\x00'), true);
}

// inputIndex is 0-based but the message counts from 1: index 2 reports "Input 3 is out of range
// (1-2)". The data is the index byte then the type byte.
RadioCommandResult SetInputType(const QString& address, int inputIndex, qint64 type) {
    if (inputIndex < 0 || inputIndex > 1)
        return RadioCommandResult::Refused(RangeError("Input", inputIndex + 1, 1, 2));
    if (type < 0 || type > INPUT_TYPE_MAX)
        return RadioCommandResult::Refused(RangeError("Input type", type, 0, INPUT_TYPE_MAX));
    QByteArray data;
    data.append(static_cast<char>(inputIndex));
    data.append(static_cast<char>(type));
    return DeviceParam(address, PARAM_INPUT_TYPE, data, false);
}

RadioCommandResult ClearComErrors(const QString& address) {
    return DeviceParam(address, PARAM_CLEAR_COM_ERRORS, QByteArray(), true);
}

// Only the first two characters are read as hex digits and anything after them is ignored; text
// shorter than two gives 0. A character that is not hex counts as 0, so "3F" gives 63 and "Z1"
// gives 1.
quint8 SimulateStatusByte(const QString& text) {
    if (text.size() < 2)
        return 0;
    auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        return 0;
    };
    return static_cast<quint8>(nibble(text[0]) * 16 + nibble(text[1]));
}

RadioCommandResult SimulateStatus(const QString& address, quint8 status) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    QByteArray value = AddressBytes(address);
    value.append(static_cast<char>(SIMULATE_STATUS));
    value.append(static_cast<char>(status));
    return RadioCommandResult::Of(Post(KeyIds::KEY_SIMULATE, value));
}

RadioCommandResult SimulateBattery(const QString& address, qint64 value) {
    return Simulate16(address, SIMULATE_BATTERY, value, "Battery");
}

// Signed and unsigned readings share one byte: -128 to 255 pass and are masked to 8 bits, so -1
// goes out as 0xFF, the same byte as 255.
RadioCommandResult SimulateTemperature(const QString& address, qint64 value) {
    if (const auto error = SingleDeviceError(address))
        return RadioCommandResult::Refused(*error);
    if (value < -128 || value > 255)
        return RadioCommandResult::Refused(RangeError("Temperature", value, -128, 255));
    QByteArray bytes = AddressBytes(address);
    bytes.append(static_cast<char>(SIMULATE_TEMPERATURE));
    bytes.append(static_cast<char>(static_cast<quint8>(value & 0xFF)));
    return RadioCommandResult::Of(Post(KeyIds::KEY_SIMULATE, bytes));
}

RadioCommandResult SimulatePollTime(const QString& address, qint64 value) {
    return Simulate16(address, SIMULATE_POLL_TIME, value, "Poll time");
}

// The zone goes out as one byte after ZoneIdError has kept it within 0-254.
RadioCommandResult DeleteZone(qint64 zoneId) {
    if (const auto error = ZoneIdError(zoneId))
        return RadioCommandResult::Refused(*error);
    return RadioCommandResult::Of(Post(KeyIds::KEY_DELETE_ZONE, QByteArray(1, static_cast<char>(zoneId))));
}

// Sends the 0xFF byte that ZoneIdError keeps out of DeleteZone, with no check needed.
RadioCommandResult DeleteAllZones() {
    return RadioCommandResult::Of(Post(KeyIds::KEY_DELETE_ZONE, QByteArray(1, '\xFF')));
}

// Payload is the zone byte followed by the command's value as one byte.
RadioCommandResult ControlZone(qint64 zoneId, ZoneCommand command) {
    if (const auto error = ZoneIdError(zoneId))
        return RadioCommandResult::Refused(*error);
    QByteArray value;
    value.append(static_cast<char>(zoneId));
    value.append(static_cast<char>(command));
    return RadioCommandResult::Of(Post(KeyIds::KEY_ZONE_CONTROL, value));
}

RadioCommandResult AcknowledgeZone(qint64 zoneId) {
    if (const auto error = ZoneIdError(zoneId))
        return RadioCommandResult::Refused(*error);
    return RadioCommandResult::Of(Post(KeyIds::KEY_ACK_ZONE, QByteArray(1, static_cast<char>(zoneId))));
}

} // namespace RadioCommandEncoder
