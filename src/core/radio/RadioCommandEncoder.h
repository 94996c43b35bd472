#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The device and zone commands of the device and zone lists, as key entries ready to send. The
// windows and the command line both build their commands here, so a value is checked the same way
// whichever front end the technician uses. A refused command carries a message that names the
// field and the value; nothing of it may be sent.
//
// Addresses travel as their 16 hexadecimal characters (not 8 raw bytes); the bytes after the
// address are raw values, 16-bit values high byte first.

struct RadioCommand {
    enum SendKind { Post, Read };
    SendKind Send = Post; // Post: PostKeyString; Read: RequestKeyString
    quint16 Key = 0;
    QByteArray Value; // one byte per character on the wire

    bool operator==(const RadioCommand&) const = default;
};

struct RadioCommandResult {
    std::optional<RadioCommand> Command;
    // Why nothing is sent; empty with a command.
    QString Error;
    // Nothing is sent and the windows say nothing (a siren time of 0 or a count of 0, as the
    // windows have always handled them); the command line still reports Error.
    bool Quiet = false;

    bool ok() const { return Command.has_value(); }
    static RadioCommandResult Of(RadioCommand command) { return {std::move(command), {}, false}; }
    static RadioCommandResult Refused(const QString& error, bool quiet = false) { return {{}, error, quiet}; }
};

namespace RadioAddress {
inline constexpr const char* GATEWAY = "0000000000000000";
inline constexpr const char* ALL = "FFFFFFFFFFFFFFFF";
inline constexpr int LENGTH = 16;

// 16 characters, each 0-9 or A-F (upper case only: the address as the lists show it).
bool IsAddressText(const QString& text);
// A device address typed by a technician: 16 hexadecimal digits in any case, "all" or "gateway".
// Gives the address in upper case, or nothing.
std::optional<QString> Normalize(const QString& text);
} // namespace RadioAddress

namespace RadioCommandEncoder {

// Limits of the fields; a value outside them is refused, never cut.
inline constexpr int SIREN_MAX_SECONDS = 30;
inline constexpr int DEVICE_NAME_MAX = 64;
inline constexpr int ZONE_ID_MAX = 254; // 255 means "every zone"
inline constexpr int INPUT_TYPE_MAX = 17;
inline constexpr int OUTPUT_MAX = 255;

enum DeviceParameter : quint8 {
    PARAM_NAME = 0x00,
    PARAM_ZONE = 0x01,
    PARAM_DISABLED = 0x02,
    PARAM_INPUT_TYPE = 0x03,
    PARAM_CLEAR_COM_ERRORS = 0x04,
};

enum SimulateKind : quint8 {
    SIMULATE_STATUS = 0x00,
    SIMULATE_BATTERY = 0x01,
    SIMULATE_TEMPERATURE = 0x02,
    SIMULATE_POLL_TIME = 0x03,
};

enum ZoneCommand : quint8 {
    ZONE_DISARM = 1,
    ZONE_ARM = 2,
    ZONE_ARM_HOME = 3,
};

// Why a command for one device cannot take the address (not 16 upper-case hexadecimal digits, or
// the all-devices address), or nothing when it can.
std::optional<QString> SingleDeviceRefusal(const QString& address);

// A whole decimal number (an optional sign, then digits only), or nothing.
std::optional<qint64> ParseDecimal(const QString& text);

// "Add Unit": the text must be 16 upper-case hexadecimal digits, else "Wrong IEEE Format".
RadioCommandResult AddDevice(const QString& address);
RadioCommandResult DeleteDevice(const QString& address);
// Get Childs, Get Neighbors, Get Routes: a device, the gateway or (neighbors and routes) all nodes.
RadioCommandResult GetChilds(const QString& address);
RadioCommandResult GetNeighbors(const QString& address);
RadioCommandResult GetRoutes(const QString& address);
// Seconds above 30 send 30; 0 or less send nothing (quietly).
RadioCommandResult ActivateSiren(const QString& address, qint64 seconds);
// Output numbers 1-255 (sent as number - 1).
RadioCommandResult ControlOutput(const QString& address, qint64 output, bool on);
RadioCommandResult FlashLed(const QString& address);
RadioCommandResult ClearResends(const QString& address);
// Test packets: 1-65535; 0 or less send nothing (quietly).
RadioCommandResult TestPackets(const QString& address, qint64 count);

// KEY_DEVICE_PARAM. Name: Latin-1 without control characters, at most DEVICE_NAME_MAX bytes.
RadioCommandResult SetDeviceName(const QString& address, const QString& name);
RadioCommandResult SetDeviceZone(const QString& address, qint64 zoneId);
// Disable and enable, and clearing communication errors, also take the all-devices address.
RadioCommandResult SetDeviceDisabled(const QString& address, bool disabled);
RadioCommandResult SetInputType(const QString& address, int inputIndex, qint64 type);
RadioCommandResult ClearComErrors(const QString& address);

// KEY_SIMULATE. Status: the first two characters read as a hexadecimal byte the way the window has
// always read them (other characters count 0). Battery and poll time 0-65535; temperature
// -128..255 (negative values as two's complement).
quint8 SimulateStatusByte(const QString& text);
RadioCommandResult SimulateStatus(const QString& address, quint8 status);
RadioCommandResult SimulateBattery(const QString& address, qint64 value);
RadioCommandResult SimulateTemperature(const QString& address, qint64 value);
RadioCommandResult SimulatePollTime(const QString& address, qint64 value);

// Zone commands name one zone, 0-254; 255 only through DeleteAllZones.
RadioCommandResult DeleteZone(qint64 zoneId);
RadioCommandResult DeleteAllZones();
RadioCommandResult ControlZone(qint64 zoneId, ZoneCommand command);
RadioCommandResult AcknowledgeZone(qint64 zoneId);

} // namespace RadioCommandEncoder
