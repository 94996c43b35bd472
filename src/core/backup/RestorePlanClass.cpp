/*
 * Turns a saved settings document into restore items and groups them into request packets.
 * FromDocument walks the selected sections (keys, inputs, zones, devices) in that order and
 * encodes each record as config entries. A record that cannot be encoded, or that alone would
 * overflow a packet, goes to Refused with a reason, and the rest still goes through. After that,
 * GroupSize and PacketBytes read Items to decide how many neighbouring items of one kind share a
 * packet. Each packet is counted with the envelope overhead plus the password entry set from the
 * password length.
 */
#include "core/backup/RestorePlanClass.h"

#include "core/app/DebugLog.h"
#include "core/backup/SettingsFileClass.h"
#include "core/protocol/ByteWriter.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/KeyChangeEncoder.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"

#include <cjson/cJSON.h>

namespace {

// Header, type byte, payload checksum and footer around the entries of a request.
constexpr int PACKET_OVERHEAD = CONFIG_HEADER_SIZE + 1 + CONFIG_PAYLOAD_CHECKSUM_SIZE + CONFIG_FOOTER_SIZE;
// A device address is kept as these 16 characters of text: the KEY_DEVICE_PARAM value starts with
// them as Latin-1 bytes, not with the bytes they spell.
constexpr int DEVICE_ADDRESS_CHARACTERS = 16;
// Parameter byte written right after the address text in a KEY_DEVICE_PARAM value, followed by
// that parameter's data.
constexpr quint8 DEVICE_PARAM_NAME = 0x00;
constexpr quint8 DEVICE_PARAM_ZONE = 0x01;
constexpr quint8 DEVICE_PARAM_INPUT_TYPE = 0x03;

// A whole number within 0..maximum, or nothing.
std::optional<quint32> Number(const QString& text, quint32 maximum) {
    // Trimmed and read as base 10 in 64 bits, so " 7 " gives 7, while "7a", "-1" and 70000 against
    // 0xFFFF give nothing. The range test runs before the narrowing cast.
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok, 10);
    if (!ok || number < 0 || number > maximum)
        return std::nullopt;
    return static_cast<quint32>(number);
}

// Width 1 keeps only the low byte, and any other width writes two bytes big-endian (300 gives 01
// 2C). Callers range-check with Number first, so nothing is cut off.
QByteArray NumberBytes(quint32 number, int width) {
    ByteWriter bytes(width);
    if (width == 1)
        bytes.writeU8(static_cast<quint8>(number));
    else
        bytes.writeU16BE(static_cast<quint16>(number));
    return bytes.bytes();
}

QString FieldText(int width) {
    return width == 1 ? QStringLiteral("one-byte field (0-255)") : QStringLiteral("two-byte field (0-65535)");
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// "41 42 " back to its bytes; nothing when it is not pairs of hexadecimal digits.
std::optional<QByteArray> HexPairs(const QString& text) {
    QByteArray bytes;
    // Empty parts are skipped, so a trailing space ("41 42 ") or doubled spaces are accepted. An
    // empty text gives an empty array rather than nothing.
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (pair.size() != 2 || !IsHexDigit(pair.at(0)) || !IsHexDigit(pair.at(1)))
            return std::nullopt;
        bytes.append(static_cast<char>(pair.toUInt(nullptr, 16)));
    }
    return bytes;
}

// Binds the plan being filled to the password entry size. Add checks that an item fits, and Refuse
// both logs the refusal and records it.
struct ItemBuilder {
    RestorePlanClass& Plan;
    int PasswordBytes;

    void Add(RestoreItem::Kind kind, const QString& name, const QByteArray& entries) {
        // One item alone must fit a packet, or it can never be sent.
        if (PACKET_OVERHEAD + PasswordBytes + entries.size() > RestorePlanClass::PACKET_CAPACITY) {
            Plan.Refused.append(
                name + QStringLiteral(": too long to fit one packet (%1 bytes)").arg(entries.size()));
            return;
        }
        Plan.Items.append(RestoreItem{kind, name, entries});
    }
    void Refuse(const QString& name, const QString& reason) {
        WriteLog(QStringLiteral("Restore: refused ") + name + QStringLiteral(": ") + reason);
        Plan.Refused.append(name + QStringLiteral(": ") + reason);
    }
};

// A record whose Key is not an integer, or is not restorable, is skipped without a refusal line.
// Only values that fail to encode are reported.
void AddKeys(ItemBuilder& builder, const cJSON* keys) {
    const cJSON* key = nullptr;
    cJSON_ArrayForEach(key, keys) {
        bool ok = false;
        const int id = SettingsFileClass::Text(key, "Key").toInt(&ok);
        if (!ok || !RestorePlanClass::IsRestorableKey(id))
            continue;
        WriteLog(QStringLiteral("Key: ") + QString::number(id));
        // IsRestorableKey has already required the id to be in the table, so this lookup finds a
        // slot for the label. The label appears only in the refusal name, not in the item name.
        const QString name = QStringLiteral("KEY:") + QString::number(id) + QStringLiteral(" (") +
                             KeyDefinitionAt(FindKeyIndex(id)).Label + QLatin1Char(')');
        QString reason;
        const std::optional<QByteArray> value = RestorePlanClass::KeyValue(
            id, SettingsFileClass::Text(key, "Data"), SettingsFileClass::Text(key, "StringData"), reason);
        if (!value) {
            builder.Refuse(name, reason);
            continue;
        }
        WriteLog(QStringLiteral("Add Key from DB: ") + QString::number(id) + QStringLiteral(". Data: ") +
                 SettingsFileClass::Text(key, "Data"));
        builder.Add(RestoreItem::KEY, QStringLiteral("KEY:") + QString::number(id),
                    ConfigEnvelopeClass::KeyEntry(static_cast<quint16>(id), *value));
    }
}

// Each input becomes one item: the selector entry for its address, followed by an entry for every
// member present, in the order of MEMBERS. All of these entries go out in the same packet.
void AddInputs(ItemBuilder& builder, const cJSON* inputs) {
    struct Member {
        const char* Name;
        quint16 Key;
        int Width; // 0: text
    };
    static constexpr Member MEMBERS[] = {
        {"Text", KeyIds::KEY_INPUT_DESCRIPTION, 0}, {"Type", KeyIds::KEY_INPUT_TYPE, 1},
        {"Balance", KeyIds::KEY_INPUT_BALANCED, 1}, {"MaxTemp", KeyIds::KEY_INPUT_MAX_TEMP, 2},
        {"MinTemp", KeyIds::KEY_INPUT_MIN_TEMP, 2}, {"Delay", KeyIds::KEY_INPUT_DELAYED, 2},
    };
    // An input field the unit never reported is saved as this; it is no value to write back.
    const QString notReported = QStringLiteral("65535");
    const cJSON* input = nullptr;
    cJSON_ArrayForEach(input, inputs) {
        const QString address = SettingsFileClass::Text(input, "Address");
        const QString name = QStringLiteral("INPUT:") + address;
        WriteLog(QStringLiteral("Input Address: ") + address);
        // An empty address, or one over 250 characters, is refused before any entry is built.
        if (address.isEmpty() || address.size() > 250) {
            builder.Refuse(name, QStringLiteral("the input has no usable address"));
            continue;
        }
        QByteArray entries = KeyChangeEncoder::InputSelectorEntry(address);
        QString refusal;
        for (const Member& member : MEMBERS) {
            const QString text = SettingsFileClass::Text(input, member.Name);
            // A missing member is left out. The "65535" test applies only to numeric members, so a
            // description reading "65535" is still written.
            if (text.isEmpty() || (member.Width > 0 && text == notReported))
                continue;
            if (member.Width == 0) {
                entries += ConfigEnvelopeClass::KeyEntry(member.Key, TextToLowBytes(text));
                continue;
            }
            // The first member that is out of range refuses the whole input, and the members after
            // it are not examined.
            const std::optional<quint32> number = Number(text, member.Width == 1 ? 0xFF : 0xFFFF);
            if (!number) {
                refusal = QStringLiteral("%1 \"%2\" does not fit its %3")
                              .arg(QLatin1String(member.Name), text, FieldText(member.Width));
                break;
            }
            entries += ConfigEnvelopeClass::KeyEntry(member.Key, NumberBytes(*number, member.Width));
        }
        if (!refusal.isEmpty())
            builder.Refuse(name, refusal);
        else
            builder.Add(RestoreItem::INPUT, name, entries);
    }
}

// Type byte, length byte, data: Element(0, "AB") gives 00 02 41 42. The length is cast to one
// byte, so callers keep data to at most 255 bytes.
QByteArray Element(quint8 type, const QByteArray& data) {
    QByteArray element;
    element.append(static_cast<char>(type));
    element.append(static_cast<char>(data.size()));
    element += data;
    return element;
}

// A zone's value is its id byte followed by elements in a fixed order. Building goes on after a
// bad field so the layout stays complete, but only the first refusal reason is kept, and any
// refusal drops the whole zone.
void AddZones(ItemBuilder& builder, const cJSON* zones) {
    const cJSON* zone = nullptr;
    cJSON_ArrayForEach(zone, zones) {
        const QString idText = SettingsFileClass::Text(zone, "ZoneID");
        const QString name = QStringLiteral("ZONE:") + idText;
        WriteLog(QStringLiteral("Zone ID: ") + idText);
        QString refusal;
        const std::optional<quint32> id = Number(idText, 0xFF);
        if (!id)
            refusal = QStringLiteral("the zone id \"%1\" is not a number from 0 to 255").arg(idText);
        QByteArray value;
        // An unreadable id still puts a 0 byte here, but the refusal already set keeps this value
        // from being sent.
        value.append(static_cast<char>(id.value_or(0)));
        auto text = [&](quint8 type, const char* member) {
            const QByteArray bytes = TextToLowBytes(SettingsFileClass::Text(zone, member));
            // An over-long text refuses the zone, yet it is still cut to 255 bytes so the length
            // byte stays true.
            if (bytes.size() > 255 && refusal.isEmpty())
                refusal = QStringLiteral("%1 is longer than 255 characters").arg(QLatin1String(member));
            value += Element(type, bytes.left(255));
        };
        auto output = [&](quint8 type, const QString& outputText) {
            QString why;
            const std::optional<QByteArray> bytes = RestorePlanClass::OutputValue(outputText, why);
            if (!bytes && refusal.isEmpty())
                refusal = why;
            // Two zero bytes stand for no output, the same value OutputValue gives for an empty
            // text.
            value += Element(type, bytes.value_or(QByteArray(2, '\0')));
        };
        auto number = [&](quint8 type, const char* member, int width) {
            const QString numberText = SettingsFileClass::Text(zone, member);
            // Unlike text and output elements, which are always written, a missing number leaves
            // its element out of the value altogether.
            if (numberText.isEmpty())
                return;
            const std::optional<quint32> n = Number(numberText, width == 1 ? 0xFF : 0xFFFF);
            if (!n && refusal.isEmpty())
                refusal = QStringLiteral("%1 \"%2\" does not fit its %3")
                              .arg(QLatin1String(member), numberText, FieldText(width));
            value += Element(type, NumberBytes(n.value_or(0), width));
        };
        // A missing array, a missing index or a non-string item gives an empty text, which
        // output() encodes as 00 00.
        auto pair = [&](const char* member, int index) {
            const cJSON* array = SettingsFileClass::Array(zone, member);
            const cJSON* item = array != nullptr ? cJSON_GetArrayItem(array, index) : nullptr;
            return cJSON_IsString(item) ? QString::fromUtf8(item->valuestring) : QString();
        };
        // The element type numbers, and this order, make up the zone value's layout: changing
        // either one changes the bytes sent.
        text(0, "Name");
        text(13, "AreaID");
        output(1, SettingsFileClass::Text(zone, "ActivationOutput"));
        number(10, "TwoSection", 1);
        number(11, "AutoAck", 1);
        number(12, "OutputDelay", 1);
        number(14, "ActivateAllSirens", 1);
        number(6, "AlarmOutputReloadTime", 2);
        number(7, "FaultOutputReloadTime", 2);
        number(9, "AlarmLookupReloadTime", 2);
        number(8, "ZoneControlDelayReloadTime", 2);
        output(2, pair("AlarmOutputs", 0));
        output(3, pair("AlarmOutputs", 1));
        output(4, pair("FaultOutputs", 0));
        output(5, pair("FaultOutputs", 1));
        if (!refusal.isEmpty()) {
            builder.Refuse(name, refusal);
            continue;
        }
        WriteLog(QStringLiteral("Add zone from DB: ") + idText);
        builder.Add(RestoreItem::ZONE, name, ConfigEnvelopeClass::KeyEntry(KeyIds::KEY_SET_ZONE, value));
    }
}

void AddDevices(ItemBuilder& builder, const cJSON* devices) {
    const cJSON* device = nullptr;
    cJSON_ArrayForEach(device, devices) {
        // Upper-casing lets lower-case digits pass the check below, and lets the all-devices
        // comparison match whatever case the file uses.
        const QString address = SettingsFileClass::Text(device, "Address").toUpper();
        const QString name = QStringLiteral("DEVICE:") + address;
        WriteLog(QStringLiteral("Device Address: ") + address);
        bool hex = address.size() == DEVICE_ADDRESS_CHARACTERS;
        for (const QChar c : address)
            hex = hex && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
        if (!hex) {
            builder.Refuse(name, QStringLiteral("the address is not 16 hexadecimal digits"));
            continue;
        }
        // This address means every device at once: one line of a file must not rename them all.
        if (address == QLatin1String("FFFFFFFFFFFFFFFF")) {
            builder.Refuse(name, QStringLiteral("the address FFFFFFFFFFFFFFFF names all devices"));
            continue;
        }
        const QByteArray head = address.toLatin1();
        auto param = [&](quint8 parameter, const QByteArray& data) {
            QByteArray value = head;
            value.append(static_cast<char>(parameter));
            value += data;
            return ConfigEnvelopeClass::KeyEntry(KeyIds::KEY_DEVICE_PARAM, value);
        };
        QByteArray entries;
        QString refusal;
        const QString deviceName = SettingsFileClass::Text(device, "Name");
        if (!deviceName.isEmpty())
            entries += param(DEVICE_PARAM_NAME, TextToLowBytes(deviceName) + QByteArray(1, '\0'));
        const QString zoneText = SettingsFileClass::Text(device, "ZoneID");
        // A missing zone counts as 0, so every device item carries a zone entry.
        const std::optional<quint32> zone = Number(zoneText.isEmpty() ? QStringLiteral("0") : zoneText, 0xFF);
        if (!zone)
            refusal = QStringLiteral("the zone \"%1\" is not a number from 0 to 255").arg(zoneText);
        entries += param(DEVICE_PARAM_ZONE, QByteArray(1, static_cast<char>(zone.value_or(0))));
        const cJSON* types = SettingsFileClass::Array(device, "InputTypes");
        // Only input slots 0 and 1 are read. A type of 0, or a missing type, adds no entry. A JSON
        // number is taken through valueint. A bad type sets the refusal and the loop goes on, so a
        // later bad type replaces the reason.
        for (int input = 0; input < 2; ++input) {
            const cJSON* item = types != nullptr ? cJSON_GetArrayItem(types, input) : nullptr;
            const QString typeText = cJSON_IsString(item)   ? QString::fromUtf8(item->valuestring)
                                     : cJSON_IsNumber(item) ? QString::number(item->valueint)
                                                            : QString();
            if (typeText.isEmpty() || typeText == QLatin1String("0"))
                continue;
            const std::optional<quint32> type = Number(typeText, 0xFF);
            if (!type) {
                refusal = QStringLiteral("input type \"%1\" is not a number from 0 to 255").arg(typeText);
                continue;
            }
            QByteArray data;
            data.append(static_cast<char>(input));
            data.append(static_cast<char>(*type));
            entries += param(DEVICE_PARAM_INPUT_TYPE, data);
        }
        if (!refusal.isEmpty()) {
            builder.Refuse(name, refusal);
            continue;
        }
        WriteLog(QStringLiteral("Add device from DB: ") + address);
        builder.Add(RestoreItem::DEVICE, name, entries);
    }
}

} // namespace

// Keys in the input address range are refused here: input settings travel in the INPUT items
// instead.
bool RestorePlanClass::IsRestorableKey(int keyId) {
    const uint16_t slot = FindKeyIndex(keyId);
    if (slot == KEY_NOT_FOUND)
        return false;
    // The unit's address settings, MAC and password stay as the unit has them.
    if (keyId == 1 || keyId == 2 || keyId == 3 || keyId == KeyIds::KEY_MAC_ADDRESS || keyId == 100)
        return false;
    if (keyId >= KeyIds::KEY_INPUT_ADDRESS && keyId <= KeyIds::KEY_INPUT_LAST)
        return false;
    // Keys of status types are refused whatever their kind.
    const int type = KeyDefinitionAt(slot).Type;
    if (IsStatusKeyType(type))
        return false;
    // Only what "Send New Settings" could send: actions (the logs, the sockets, the ARP table, the
    // Contact ID command), counts and signal levels are the unit's own.
    switch (KeyBaseKindOf(type)) {
    case KEY_KIND_ACTION:
    case KEY_KIND_COUNT_ACTION:
    case KEY_KIND_SIGNAL_LEVEL:
        return false;
    default:
        return true;
    }
}

QString RestorePlanClass::KindName(RestoreItem::Kind kind) {
    switch (kind) {
    case RestoreItem::KEY:
        return QStringLiteral("KEY");
    case RestoreItem::INPUT:
        return QStringLiteral("INPUT");
    case RestoreItem::ZONE:
        return QStringLiteral("ZONE");
    case RestoreItem::DEVICE:
        return QStringLiteral("DEVICE");
    }
    return QString();
}

// Numeric kinds are sent at a fixed width: a yes/no or choice "1" gives 01, and a number or
// duration "300" gives 01 2C. For the other kinds, a non-empty StringData marks Data as a hex
// dump, which is sent back byte for byte. Otherwise the key change encoder encodes the text.
std::optional<QByteArray> RestorePlanClass::KeyValue(int keyId, const QString& data,
                                                     const QString& stringData, QString& reason) {
    const uint16_t slot = FindKeyIndex(keyId);
    if (slot == KEY_NOT_FOUND) {
        reason = QStringLiteral("unknown key");
        return std::nullopt;
    }
    const int kind = KeyBaseKindOf(KeyDefinitionAt(slot).Type);
    switch (kind) {
    case KEY_KIND_YESNO:
    case KEY_KIND_CHOICE:
    case KEY_KIND_DURATION:
    case KEY_KIND_NUMBER:
    case KEY_KIND_NUMBER_SUGGEST: {
        // The number the unit reported, sent back in the width the key takes (a duration as seconds).
        const int width = kind == KEY_KIND_YESNO || kind == KEY_KIND_CHOICE ? 1 : 2;
        const std::optional<quint32> number = Number(data, width == 1 ? 0xFF : 0xFFFF);
        if (!number) {
            reason = QStringLiteral("\"%1\" does not fit its %2").arg(data, FieldText(width));
            return std::nullopt;
        }
        return NumberBytes(*number, width);
    }
    default:
        break;
    }
    // An empty Data gives an empty value. This is not a refusal: the entry is still built and sent
    // with no value bytes.
    if (data.isEmpty())
        return QByteArray();
    if (!stringData.isEmpty()) {
        const std::optional<QByteArray> bytes = HexPairs(data);
        if (!bytes)
            reason = QStringLiteral("Data \"%1\" is not pairs of hexadecimal digits").arg(data.left(40));
        return bytes;
    }
    QByteArray value;
    if (!KeyChangeEncoder::EncodeValue(kind, data, value, reason))
        return std::nullopt;
    return value;
}

// Three forms are accepted. An empty text gives 00 00. One to three characters give FE followed by
// the number. Otherwise the text must be 16 hex digits, ":", then a number: "0011223344556677:5"
// gives 00 11 22 33 44 55 66 77 05.
std::optional<QByteArray> RestorePlanClass::OutputValue(const QString& text, QString& reason) {
    if (text.isEmpty())
        return QByteArray(2, '\0');
    if (text.size() <= 3) {
        const std::optional<quint32> number = Number(text, 0xFF);
        if (!number) {
            reason = QStringLiteral("the output \"%1\" is not a number from 0 to 255").arg(text);
            return std::nullopt;
        }
        QByteArray bytes;
        bytes.append('\xFE');
        bytes.append(static_cast<char>(*number));
        return bytes;
    }
    std::optional<QByteArray> address;
    // The length has to be over 17 so that something follows the colon. The digits are split into
    // spaced pairs so HexPairs checks each of them.
    if (text.size() > 17 && text.at(16) == QLatin1Char(':')) {
        QString pairs;
        for (int i = 0; i < 16; i += 2)
            pairs += text.mid(i, 2) + QLatin1Char(' ');
        address = HexPairs(pairs);
    }
    const std::optional<quint32> number = Number(text.mid(17), 0xFF);
    if (!address || address->size() != 8 || !number) {
        reason = QStringLiteral("the output \"%1\" is not 16 hexadecimal digits, \":\" and a number 0-255")
                     .arg(text);
        return std::nullopt;
    }
    QByteArray bytes = *address;
    bytes.append(static_cast<char>(*number));
    return bytes;
}

// The sections argument is a bit mask, and each section is read only when its bit is set and its
// array exists. Sections are added keys, inputs, zones, devices, so items of one kind sit next to
// each other, which GroupSize relies on. Without a password the password entry costs no bytes.
RestorePlanClass RestorePlanClass::FromDocument(const cJSON* document, int sections, int passwordLength) {
    RestorePlanClass plan;
    plan.PasswordEntryBytes = passwordLength > 0 ? KEY_ENTRY_HEADER_SIZE + passwordLength : 0;
    ItemBuilder builder{plan, plan.PasswordEntryBytes};
    const cJSON* keys = SettingsFileClass::Array(document, "Keys");
    WriteLog(QStringLiteral("Keys Size: ") + QString::number(keys != nullptr ? cJSON_GetArraySize(keys) : 0));
    if ((sections & KEYS) && keys != nullptr)
        AddKeys(builder, keys);
    if ((sections & INPUTS) && SettingsFileClass::Array(document, "Inputs") != nullptr)
        AddInputs(builder, SettingsFileClass::Array(document, "Inputs"));
    if ((sections & ZONES) && SettingsFileClass::Array(document, "Zones") != nullptr)
        AddZones(builder, SettingsFileClass::Array(document, "Zones"));
    if ((sections & DEVICES) && SettingsFileClass::Array(document, "Devices") != nullptr)
        AddDevices(builder, SettingsFileClass::Array(document, "Devices"));
    const cJSON* layout = SettingsFileClass::Array(document, "NetworkLayout");
    // The layout lines are collected only with DEVICES selected, and entries that are not strings
    // are skipped.
    for (int i = 0; (sections & DEVICES) && layout != nullptr && i < cJSON_GetArraySize(layout); ++i)
        if (const cJSON* line = cJSON_GetArrayItem(layout, i); cJSON_IsString(line))
            plan.NetworkLayout << QString::fromUtf8(line->valuestring);
    return plan;
}

// Items past the end are not counted, so a count running over the list gives the bytes of the
// items that exist.
int RestorePlanClass::PacketBytes(int from, int count) const {
    int bytes = PACKET_OVERHEAD + PasswordEntryBytes;
    for (int i = from; i < from + count && i < Items.size(); ++i)
        bytes += static_cast<int>(Items[i].Entries.size());
    return bytes;
}

// Starts at from and takes following items while they have the same kind, stay under the kind's
// item limit and fit PACKET_CAPACITY. A start out of range gives 0, and a valid start gives at
// least 1. The caller moves on by the returned count.
int RestorePlanClass::GroupSize(int from) const {
    if (from < 0 || from >= Items.size())
        return 0;
    const RestoreItem::Kind kind = Items[from].ItemKind;
    // Device items have their own, separate limit per packet, MAX_DEVICES_PER_PACKET.
    const int limit = kind == RestoreItem::DEVICE ? MAX_DEVICES_PER_PACKET : MAX_ITEMS_PER_PACKET;
    int count = 1;
    int bytes = PacketBytes(from, 1);
    while (count < limit && from + count < Items.size() && Items[from + count].ItemKind == kind) {
        const int next = static_cast<int>(Items[from + count].Entries.size());
        // The first item that would overflow ends the group. It then starts the next group, where
        // it fits alone because Add checked it.
        if (bytes + next > PACKET_CAPACITY)
            break;
        bytes += next;
        ++count;
    }
    return count;
}
