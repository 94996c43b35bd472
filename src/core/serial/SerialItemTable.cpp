/*
 * Turns the item table into the bytes exchanged with the device and back again. A frame is the
 * kind byte, the item byte, a two-byte little-endian value length and then the value. Reads walk
 * ReadSequence for the device's kind, which comes from the hardware byte of the firmware key
 * through HardwareOf and KindOf, and NextItem names each following item. Changed keys go through
 * RuleOfKey and EncodeWrite, which check the text before any frame exists. Replies go through
 * RuleOfItem and StoreReply into the unit's keys. Lookups scan the rule table in order, and only
 * function-local statics hold data.
 */
#include "core/serial/SerialItemTable.h"

#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <array>

namespace SerialItemTable {

namespace {

using S = StoreRule;
using W = WriteRule;

// Items 80 to 92 are the analog and input settings of the mini unit (keys 4400 to 4412).
constexpr std::array<ItemRule, 33> RULES = {{
    {1, 4352, S::Bytes, W::Never, 0},
    {2, 4355, S::Number, W::Number, 2},
    {3, 4356, S::NumberMinus10, W::NumberPlus10, 1},
    {4, 4354, S::Number, W::Never, 0},
    {5, 4358, S::Number, W::Number, 1},
    {6, 4359, S::Number, W::Number, 1},
    {7, 4361, S::Bytes, W::HexDigits, 8},
    {8, 4357, S::Number, W::Never, 0},
    {9, 4353, S::Bytes, W::Never, 0},
    {10, 4360, S::Number, W::Number, 2},
    {11, 4362, S::Bytes, W::HexDigits, 16},
    {12, 4363, S::Number, W::Never, 0},
    {13, 4364, S::Number, W::Never, 0},
    {14, 4365, S::Number, W::Never, 0},
    {15, 4366, S::Events, W::Never, 0},
    {16, 4371, S::Number, W::Never, 0},
    {17, 4372, S::Number, W::Never, 0},
    {18, 4373, S::Bytes, W::Never, 0},
    {19, 4374, S::Number, W::Never, 0},
    {20, 4375, S::Number, W::Never, 0},
    {80, 4400, S::Number, W::Number, 1},
    {81, 4401, S::Number, W::Number, 1},
    {82, 4402, S::Number, W::Number, 1},
    {83, 4403, S::Number, W::Number, 1},
    {84, 4404, S::Number, W::Number, 1},
    {85, 4405, S::Number, W::Number, 1},
    {86, 4406, S::Number, W::Number, 1},
    {87, 4407, S::Number, W::Number, 1},
    {88, 4408, S::Number, W::Number, 1},
    {89, 4409, S::Number, W::Number, 1},
    {90, 4410, S::Number, W::Number, 1},
    {91, 4411, S::Number, W::YesNo, 1},
    {92, 4412, S::Number, W::YesNo, 1},
}};

// A value of 1 to 4 bytes read as a little-endian number; longer values give their first four
// bytes, so nothing is read past the value.
quint32 LittleEndianNumber(const QByteArray& value) {
    // Walks from the last byte taken down to the first, shifting each earlier byte in below: for
    // bytes 34 12 the loop gives 0x12 and then 0x1234. An empty value gives 0.
    quint32 number = 0;
    for (qsizetype i = qMin<qsizetype>(value.size(), 4) - 1; i >= 0; --i)
        number = (number << 8) | quint8(value.at(i));
    return number;
}

// Emits the low byte first; because each byte is masked with 0xFF, -1 over one byte becomes 0xFF
// and 300 over two bytes becomes 2C 01.
QByteArray LittleEndian(qint64 number, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((number >> (8 * i)) & 0xFF));
    return out;
}

// Four header bytes come before the value: kind, item, length low byte, length high byte. A read
// carries an empty value, so its frame is 11, item, 00, 00.
QByteArray Frame(quint8 kind, quint8 item, const QByteArray& value) {
    QByteArray frame;
    frame.append(char(kind));
    frame.append(char(item));
    frame.append(LittleEndian(value.size(), 2));
    frame.append(value);
    return frame;
}

// A number of the item's width: one byte takes -128..255 (a signed limit or an unsigned count),
// two bytes 0..65535. A wider value is refused rather than cut.
bool NumberInWidth(qint64 number, int width, QString& reason) {
    // Any width other than 1 uses the two-byte range. For example, width 1 accepts 200 and -5 but
    // refuses -129 and 256.
    const qint64 low = width == 1 ? -128 : 0;
    const qint64 high = width == 1 ? 255 : 65535;
    if (number < low || number > high) {
        reason = QStringLiteral("the value must lie between %1 and %2").arg(low).arg(high);
        return false;
    }
    return true;
}

bool ParseDecimal(const QString& text, qint64& number, QString& reason) {
    bool ok = false;
    // Leading and trailing spaces are dropped. An empty text, a fraction such as 1.5, or a number
    // beyond the qint64 range makes ok false and sets the reason.
    number = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        reason = QStringLiteral("not a whole number");
    return ok;
}

// Exactly 2 x bytes hexadecimal digits: a network key with a typo must never reach the device.
bool ParseHexDigits(const QString& text, int bytes, QByteArray& value, QString& reason) {
    const QString digits = text.trimmed();
    static const QString HEX = QStringLiteral("0123456789abcdefABCDEF");
    // The length is checked first, so a text of the wrong length fails even when every character
    // is hex. Item 7 (WriteLength 8) needs 16 digits, and item 11 needs 32.
    bool allHex = digits.size() == 2 * bytes;
    for (const QChar c : digits)
        allHex = allHex && HEX.contains(c);
    if (!allHex) {
        reason = QStringLiteral("exactly %1 hexadecimal digits are needed").arg(2 * bytes);
        return false;
    }
    // Every character has already passed the check, so value gets exactly the requested number of
    // bytes.
    value = QByteArray::fromHex(digits.toLatin1());
    return true;
}

} // namespace

// Each item appears once in RULES, so the first match is the only one; RuleOfKey relies on the
// keys being unique in the same way.
const ItemRule* RuleOfItem(quint8 item) {
    for (const ItemRule& rule : RULES)
        if (rule.Item == item)
            return &rule;
    return nullptr;
}

const ItemRule* RuleOfKey(quint16 key) {
    for (const ItemRule& rule : RULES)
        if (rule.Key == key)
            return &rule;
    return nullptr;
}

// The second data byte of the firmware key holds the hardware type. A unit whose firmware has not
// been read yet gives -1, and KindOf then treats it as a detector.
int HardwareOf(const UnitInfoClass& unit) {
    const KeyObjectClass* firmware = unit.FindKey(KeyIds::KEY_DEVICE_FIRMWARE);
    return firmware != nullptr ? firmware->ByteAt(1) : -1;
}

// For example, hardware 4 gives kind 1 (tester) and hardware 6 gives kind 2 (mini). Hardware 1, 2,
// -1 and any other value give kind 0.
int KindOf(int hardware) {
    if (hardware == 3 || hardware == 4)
        return 1;
    if (hardware == 5 || hardware == 6)
        return 2;
    return 0;
}

// The lists are built once and returned by reference, so a caller may keep the reference. Every
// sequence starts with items 1 and 9, so the firmware key and its hardware byte are stored before
// the kind-specific items. A mini unit reads 87 and 88 last.
const QList<quint8>& ReadSequence(int kind) {
    static const QList<quint8> detectors = {1,  9,  7,  2,  3,  5,  6,  10, 4, 8,
                                            12, 13, 14, 18, 19, 15, 16, 17, 20};
    static const QList<quint8> testers = {1, 9, 7, 2, 3, 4, 8, 12, 13, 14, 18, 19};
    static const QList<quint8> minis = {1,  9,  7, 2, 3,  80, 81, 82, 83, 84, 85, 86, 89, 90,
                                        91, 92, 4, 8, 12, 13, 14, 18, 19, 15, 16, 20, 87, 88};
    return kind == 1 ? testers : (kind == 2 ? minis : detectors);
}

// For example, kind 1 after item 3 gives 4. After 19, the last tester item, or after 15, which
// testers never read, it gives nothing.
std::optional<quint8> NextItem(int kind, quint8 item) {
    const QList<quint8>& sequence = ReadSequence(kind);
    const qsizetype at = sequence.indexOf(item);
    if (at < 0 || at + 1 >= sequence.size())
        return std::nullopt;
    return sequence.at(at + 1);
}

QByteArray ReadFrame(quint8 item) {
    return Frame(FRAME_READ, item, QByteArray());
}

QByteArray CommandFrame(quint16 code, const UnitInfoClass& unit) {
    // An output toggle switches the output on when the device reports it as "Deactivated".
    const auto toggle = [&unit](quint8 action, quint16 statusKey) {
        // A missing status key counts as on, so the toggle sends 0. Only a text starting with D,
        // such as the Deactivated text written by StoreReply, sends 1.
        const KeyObjectClass* status = unit.FindKey(statusKey);
        const bool off = status != nullptr && status->DataText().startsWith(QLatin1Char('D'));
        return Frame(FRAME_ACTION, action, QByteArray(1, off ? char(1) : char(0)));
    };
    // The two resets differ only in the item byte. The empty default tells the caller that the
    // code has no serial frame.
    switch (code) {
    case KeyIds::COMMAND_REBOOT:
        return Frame(FRAME_REBOOT, 0x00, QByteArray());
    case KeyIds::COMMAND_FACTORY_RESET:
        return Frame(FRAME_RESET, 0x01, QByteArray());
    case KeyIds::COMMAND_NETWORK_RESET:
        return Frame(FRAME_RESET, 0x00, QByteArray());
    case KeyIds::COMMAND_FIND_REPEATER:
        return Frame(FRAME_ACTION, 0x02, QByteArray());
    case KeyIds::COMMAND_TOGGLE_OUTPUT_1:
        return toggle(0x5D, KeyIds::KEY_OUTPUT_1_STATUS);
    case KeyIds::COMMAND_TOGGLE_OUTPUT_2:
        return toggle(0x5E, KeyIds::KEY_OUTPUT_2_STATUS);
    default:
        return QByteArray();
    }
}

QByteArray RefreshFrame(const UnitInfoClass& unit) {
    const KeyObjectClass* status = unit.FindKey(KeyIds::KEY_RADIO_STATUS);
    // A status of 10 or more sends action item 1. A lower status, or no status key at all, falls
    // through to the retransmissions read.
    if (status != nullptr && status->Value >= 10)
        return Frame(FRAME_ACTION, 0x01, QByteArray());
    return ReadFrame(ITEM_RETRANSMISSIONS);
}

QByteArray DebugTextFrame(const QString& text) {
    // Sent raw, without the kind, item and length header that Frame adds.
    return text.toLatin1() + QByteArray(1, '\r');
}

QByteArray EpanIdFrame() {
    // Writes item 7, whose write length is 8, with a fixed eight-byte value.
    return Frame(FRAME_WRITE, 7, QByteArray::fromHex("1122334455667788"));
}

bool EncodeWrite(const KeyChange& change, std::optional<QByteArray>& frame, QString& reason) {
    // Cleared first, so a refused or skipped change never leaves behind a frame from an earlier
    // call.
    frame.reset();
    const ItemRule* rule = RuleOfKey(change.KeyId);
    if (rule == nullptr || rule->Write == W::Never)
        return true; // the device has no item for it: nothing to send
    QByteArray value;
    qint64 number = 0;
    switch (rule->Write) {
    case W::Number:
        if (!ParseDecimal(change.ValueText, number, reason) ||
            !NumberInWidth(number, rule->WriteLength, reason))
            return false;
        value = LittleEndian(number, rule->WriteLength);
        break;
    case W::NumberPlus10:
        // The range check runs on the shifted number, so option indexes from -138 to 245 pass. For
        // example, option 3 is sent as the single byte 13.
        if (!ParseDecimal(change.ValueText, number, reason) || !NumberInWidth(number + 10, 1, reason))
            return false;
        value = LittleEndian(number + 10, 1);
        break;
    case W::HexDigits:
        if (!ParseHexDigits(change.ValueText, rule->WriteLength, value, reason))
            return false;
        break;
    case W::YesNo: {
        const QString text = change.ValueText.trimmed();
        // Only the exact texts Yes, Ja and 1, or No, Nej and 0, are taken after trimming. Case
        // matters, so "yes" is refused.
        const bool yes =
            text == QLatin1String("Yes") || text == QLatin1String("Ja") || text == QLatin1String("1");
        const bool no =
            text == QLatin1String("No") || text == QLatin1String("Nej") || text == QLatin1String("0");
        if (!yes && !no) {
            reason = QStringLiteral("the value must be Yes or No");
            return false;
        }
        value = QByteArray(1, yes ? char(1) : char(0));
        break;
    }
    case W::Never:
        return true;
    }
    // For example, key 4360 with the text 300 fits width 2 and gives the bytes 10 0A 02 00 2C 01.
    frame = Frame(FRAME_WRITE, rule->Item, value);
    return true;
}

std::optional<EventTexts> EventTextsOf(int hardware, quint8 bits) {
    struct Bit {
        quint8 Mask;
        const char* Name;
    };
    static const Bit detectorBits[] = {
        {0x01, "Smoke"}, {0x02, "Temperature"}, {0x04, "Sabotage"}, {0x08, "Testbutton"}, {0x10, "Siren"}};
    static const Bit miniBits[] = {{0x01, "In 1"}, {0x02, "In 2"}, {0x10, "Sabotage"}};
    // Names are joined in table order, so bits 0x01 and 0x04 of a detector give "Smoke, Sabotage".
    // No set bit gives an empty text.
    const auto join = [bits](const auto& table) {
        QStringList names;
        for (const Bit& bit : table)
            if ((bits & bit.Mask) != 0)
                names.append(QLatin1String(bit.Name));
        return names.join(QStringLiteral(", "));
    };
    const auto state = [bits](quint8 mask) {
        return (bits & mask) != 0 ? QStringLiteral("Activated") : QStringLiteral("Deactivated");
    };
    // Hardware 1 and 2 name detector bits. Hardware 5 and 6 name the mini inputs and read bits
    // 0x04 and 0x08 as the two output states. Hardware 3, 4, -1 and any other type get nothing.
    if (hardware == 1 || hardware == 2)
        return EventTexts{join(detectorBits), std::nullopt, std::nullopt};
    if (hardware == 5 || hardware == 6)
        return EventTexts{join(miniBits), state(0x04), state(0x08)};
    return std::nullopt;
}

std::optional<quint16> StoreReply(UnitInfoClass& unit, quint8 item, const QByteArray& value) {
    const ItemRule* rule = RuleOfItem(item);
    if (rule == nullptr)
        return std::nullopt;
    switch (rule->Store) {
    case S::Bytes:
        unit.SetKeyData(rule->Key, value);
        // The identity reply also sets the link-key value to 0. It returns 0 because more than one
        // key changed.
        if (item == ITEM_MAC) {
            unit.SetKeyValue(KeyIds::KEY_DEVICE_TC_LINK_KEY, 0);
            return quint16(0);
        }
        return rule->Key;
    case S::Number:
    case S::NumberMinus10: {
        // An empty value is a device saying it lacks the item: there is no number to keep.
        if (value.isEmpty())
            return rule->Key;
        // For example, item 3 with the reply byte 0x0E stores 14 - 10 = 4, and item 10 with the
        // reply 2C 01 stores 300.
        const qint64 number = qint64(LittleEndianNumber(value)) - (rule->Store == S::NumberMinus10 ? 10 : 0);
        unit.SetKeyValue(rule->Key, int32_t(number));
        return rule->Key;
    }
    case S::Events: {
        if (value.isEmpty())
            return quint16(0);
        // Only the first byte carries bits. HardwareOf needs the firmware key, which every read
        // sequence fetches as item 9 well before item 15.
        const std::optional<EventTexts> texts = EventTextsOf(HardwareOf(unit), quint8(value.at(0)));
        if (!texts)
            return quint16(0); // no hardware type known (yet): nothing to say about the bits
        unit.SetKeyData(rule->Key, texts->Events.toLatin1());
        if (texts->Output1)
            unit.SetKeyData(KeyIds::KEY_OUTPUT_1_STATUS, texts->Output1->toLatin1());
        if (texts->Output2)
            unit.SetKeyData(KeyIds::KEY_OUTPUT_2_STATUS, texts->Output2->toLatin1());
        return quint16(0);
    }
    }
    return std::nullopt;
}

} // namespace SerialItemTable
