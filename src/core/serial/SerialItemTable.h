#pragma once

#include "core/protocol/KeyChangeEncoder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class UnitInfoClass;

// What a wireless device on the serial cable says and takes, item by item: which key of the unit
// model each item fills, how a reply value is stored, how a changed key is written back, the order
// in which each kind of device is read, and the bytes of every frame the program sends it.
// Serial numbers are little-endian. Nothing here sends or keeps state.
namespace SerialItemTable {

inline constexpr quint8 FRAME_WRITE = 0x10;
inline constexpr quint8 FRAME_READ = 0x11;
inline constexpr quint8 FRAME_ACTION = 0x13;
inline constexpr quint8 FRAME_REBOOT = 0x14;
inline constexpr quint8 FRAME_RESET = 0x15;
inline constexpr char TEXT_COMMAND_START = '>';

inline constexpr quint8 ITEM_MAC = 1;
inline constexpr quint8 ITEM_FIRMWARE = 9;
inline constexpr quint8 ITEM_RETRANSMISSIONS = 12;
inline constexpr quint8 ITEM_RADIO_STATUS = 14;
inline constexpr quint8 ITEM_EVENTS = 15;

// How a reply value is kept in the unit model.
enum class StoreRule {
    Number,        // little-endian number of the value bytes (SetKeyValue)
    NumberMinus10, // the same less 10 (the radio power offset)
    Bytes,         // the value bytes as they came (SetKeyData)
    Events,        // the event bits, turned into texts
};

// How a changed key goes back to the device.
enum class WriteRule {
    Never,
    Number,       // the decimal text, within the item's width
    NumberPlus10, // the option index plus the radio power offset, one byte
    HexDigits,    // exactly 2 x WriteLength hexadecimal digits
    YesNo,        // 1 for "Yes" or "Ja", else 0, one byte
};

struct ItemRule {
    quint8 Item;
    quint16 Key;
    StoreRule Store;
    WriteRule Write;
    int WriteLength; // bytes of a write's value; 0 for items never written
};

// The rule of an item type or of a key; nullptr when it has none.
const ItemRule* RuleOfItem(quint8 item);
const ItemRule* RuleOfKey(quint16 key);

// The device's hardware type: the second value byte of key 4353, or -1 when it is not known.
int HardwareOf(const UnitInfoClass& unit);
// Device kind 0 (detectors), 1 (radio testers) or 2 (mini units) by the hardware type.
int KindOf(int hardware);
// The items read from a device of the kind, in order (the identity first).
const QList<quint8>& ReadSequence(int kind);
// The item read after this one for the kind; nothing after the last one or for an item not in it.
std::optional<quint8> NextItem(int kind, quint8 item);

// --- frames sent to the device ---
QByteArray ReadFrame(quint8 item);
// The frame of a unit command (reboot, resets, find new repeater, output toggles); empty for a
// code a serial device has no frame for. The toggles read the output's state from the unit.
QByteArray CommandFrame(quint16 code, const UnitInfoClass& unit);
// The 4-second poll of the unit window: the radio status while the device has not joined (status
// 10 or more), the retransmissions otherwise.
QByteArray RefreshFrame(const UnitInfoClass& unit);
// A text for the device's debug console: the text and a carriage return.
QByteArray DebugTextFrame(const QString& text);
// "SET EPAN ID": the fixed test network id of the production desk.
QByteArray EpanIdFrame();

// The write frame of one changed key. Nothing (no error) for a key without an item type; false
// with the reason when the value does not fit the item.
bool EncodeWrite(const KeyChange& change, std::optional<QByteArray>& frame, QString& reason);

// Stores a reply value in the unit by the item's rule. The key to reprint, 0 for the identity and
// the event items (they touch several keys), or nothing for an item type with no rule.
std::optional<quint16> StoreReply(UnitInfoClass& unit, quint8 item, const QByteArray& value);

// The text of key 4366 for the event bits of a device of the hardware type, and for hardware
// 5 and 6 the states of its two outputs ("Activated"/"Deactivated"). Nothing for other types.
struct EventTexts {
    QString Events;
    std::optional<QString> Output1;
    std::optional<QString> Output2;
};
std::optional<EventTexts> EventTextsOf(int hardware, quint8 bits);

} // namespace SerialItemTable
