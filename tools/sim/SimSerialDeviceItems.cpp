// The serial device's items: which a kind of device has, their factory and live values, and the
// site-file form of a device.
#include "core/protocol/MacText.h"
#include "sim/SimJsonFields.h"
#include "sim/SimSerialDevice.h"
#include "sim/SimSerialItems.h"

using namespace SimSerialItems;

// Hardware is stored first because ResetSettings reads it. Every item but the MAC is cleared, so
// earlier values are lost and a new kind keeps none of the old kind's items.
void SimSerialDevice::SetHardwareType(quint8 hw) {
    Hardware = hw;
    const QByteArray mac = Items.value(ITEM_MAC, QByteArray(8, '\0'));
    Items.clear();
    Items.insert(ITEM_MAC, mac);
    ResetSettings();
    const Kind kind = KindOf(hw);
    const bool mini = kind == KIND_MINI;
    Items.insert(ITEM_FIRMWARE, QByteArray::fromHex(mini ? "0100010C150310" : "0100020E130B04"));
    // The second firmware byte becomes the hardware type, whichever template was used.
    Items[ITEM_FIRMWARE][1] = char(hw);
    // The signal starts at SignalAt(0), the value of contact 0.
    Items.insert(ITEM_SIGNAL, Le(quint8(SignalAt(0)), 1));
    Items.insert(ITEM_CHANNEL, Le(15, 1));
    Items.insert(ITEM_RETRANSMISSIONS, Le(3, 2));
    Items.insert(ITEM_RADIO_STATUS, Le(RADIO_JOINED, 1));
    // Parent: a mini repeater of the unit's network, least significant byte first.
    Items.insert(ITEM_PARENT_MAC, QByteArray::fromHex("B7010A0037514F02"));
    Items.insert(ITEM_PARENT_NWK, Le(0x9E07, 2));
    // Only detector and mini kinds get events and the further items; other kinds keep the shared
    // set, and reads of missing items get an empty reply.
    if (kind == KIND_DETECTOR) {
        Items.insert(ITEM_EVENTS, Le(0, 1));
        Items.insert(16, Le(1712, 2)); // battery
        Items.insert(17, Le(21, 1));   // temperature
        Items.insert(20, Le(hw == 2 ? 1990 : 0, 2));
    } else if (mini) {
        Items.insert(ITEM_EVENTS, Le(0x01, 1)); // input 1 active
        Items.insert(16, Le(1688, 2));
        Items.insert(20, Le(hw == 6 ? 1992 : 0, 2));
        Items.insert(87, Le(512, 2)); // analog values of the inputs
        Items.insert(88, Le(23, 2));
    }
}

void SimSerialDevice::ResetSettings() {
    // The writable items, at their factory values.
    const Kind kind = KindOf(Hardware);
    // Overwrites values but removes none, so items outside this set survive a settings reset.
    Items.insert(ITEM_POLL_TIME, Le(60, 2));
    Items.insert(ITEM_TX_POWER, Le(20, 1)); // 10 dBm plus the offset of 10
    Items.insert(ITEM_EXTENDED_PANID, QByteArray::fromHex("0012AB3700005137"));
    Items.insert(ITEM_TC_LINK_KEY, QByteArray::fromHex("8F3A51C2D4E6077B19A2C3B4D5E6F708"));
    if (kind == KIND_DETECTOR) {
        // quint8(-10) stores the byte 0xF6, a signed value in one byte.
        Items.insert(5, Le(quint8(-10), 1));
        Items.insert(6, Le(57, 1));
        Items.insert(10, Le(15, 2));
    } else if (kind == KIND_MINI) {
        // The seven bytes fill items 80 to 86 in order; e.g. item 83 gets quint8(-5), 0xFB.
        const quint8 factory[] = {5, 0, 2, quint8(-5), 2, 40, 8};
        for (int i = 0; i < int(std::size(factory)); ++i)
            Items.insert(quint8(80 + i), Le(factory[i], 1));
        Items.insert(89, Le(0, 1));
        Items.insert(90, Le(10, 1));
        Items.insert(91, Le(0, 1));
        Items.insert(92, Le(1, 1));
    }
}

void SimSerialDevice::SetMac(const QByteArray& mac) {
    // Longer input is cut to 8 bytes and shorter input padded with zero bytes at the end; e.g. 6
    // bytes get two zeros appended.
    QByteArray bytes = mac.left(8);
    bytes.append(QByteArray(8 - bytes.size(), '\0'));
    Items.insert(ITEM_MAC, bytes);
}

QString SimSerialDevice::MacText() const {
    return SerialMacText(Mac());
}

void SimSerialDevice::SetItemValue(quint8 item, const QByteArray& value) {
    // Unlike a write from the tool, this adds a missing item and takes any length up to
    // MAX_FRAME_VALUE.
    Items.insert(item, value.left(MAX_FRAME_VALUE));
}

std::optional<QByteArray> SimSerialDevice::ItemValue(quint8 item) const {
    UpdateLiveItems();
    if (item == ITEM_LAST_CONTACT)
        return Le(quint32(qMax<qint64>(0, Clock.elapsed() - LastContactMs)), 4);
    if (!Items.contains(item))
        return std::nullopt;
    return Items.value(item);
}

void SimSerialDevice::UpdateLiveItems() const {
    const qint64 now = Clock.elapsed();
    // Runs from const readers, which is why the map and the times are mutable.
    if (SearchUntilMs >= 0) {
        if (now < SearchUntilMs)
            return; // no contact while searching
        // Found a parent again: the repeater nearest the desk. A radio tester carried around
        // lands on the gateway itself every other search.
        SearchUntilMs = -1;
        Items.insert(ITEM_RADIO_STATUS, Le(RADIO_JOINED, 1));
        // RepeaterSearches counts a tester's finished searches: the first, third and so on land on
        // the repeater, the second, fourth and so on on the gateway (parent address 0, MAC all
        // zero).
        const bool gateway = KindOf(Hardware) == KIND_TESTER && (RepeaterSearches++ % 2) == 1;
        Items.insert(ITEM_PARENT_NWK, Le(gateway ? 0 : 0x4C21, 2));
        Items.insert(ITEM_PARENT_MAC,
                     gateway ? QByteArray(8, '\0') : QByteArray::fromHex("0000A10037514F02"));
        LastContactMs = now;
    }
    if (KindOf(Hardware) == KIND_TESTER) {
        UpdateTesterContact(now);
        return;
    }
    // Example with period P: at 2.5 P, contact 2 is taken and LastContactMs snaps to 2 P, so the
    // next contact comes at 3 P. Periods missed between two reads count as one contact.
    if (now - LastContactMs >= CONTACT_PERIOD_MS) {
        const int contact = int(now / CONTACT_PERIOD_MS);
        LastContactMs = now - (now % CONTACT_PERIOD_MS);
        Items.insert(ITEM_SIGNAL, Le(quint8(SignalAt(contact)), 1));
        // Retransmissions grow by one on every fourth contact index.
        if (contact % 4 == 0)
            Items.insert(ITEM_RETRANSMISSIONS, Le(LeNumber(Items.value(ITEM_RETRANSMISSIONS)) + 1, 2));
        if (Items.contains(87))
            Items.insert(87, Le(500 + (contact * 37) % 40, 2));
    }
}

void SimSerialDevice::UpdateTesterContact(qint64 now) const {
    // A technician walking the site: a contact every few seconds for a while, then a long walk
    // out of reach (no contact for more than 70 s), and again.
    constexpr qint64 PERIOD_MS = 3000;
    constexpr int CONTACTS_PER_ROUND = 25;
    // A round is 25 contacts 3 s apart plus 75 s without any: 150000 ms.
    constexpr qint64 ROUND_MS = CONTACTS_PER_ROUND * PERIOD_MS + 75000;
    // Signal walking across the 35 % (about -75 dBm) and 20 % (about -86 dBm) lines.
    static const qint8 walk[] = {-58, -64, -70, -74, -77, -81, -85, -88, -92, -89, -84, -79, -72, -66};
    const qint64 round = now / ROUND_MS;
    const qint64 inRound = now % ROUND_MS;
    // Past the 25th slot the index stays at 24, and so does LastContactMs. Example: at 80000 ms it
    // is contact 24 with LastContactMs 72000; at 151000 ms it is contact 25 with LastContactMs
    // 150000.
    const int inRoundContact = int(qMin<qint64>(inRound / PERIOD_MS, CONTACTS_PER_ROUND - 1));
    const int contact = int(round) * CONTACTS_PER_ROUND + inRoundContact;
    LastContactMs = round * ROUND_MS + inRoundContact * PERIOD_MS;
    // Catches up every contact since the last call, so resends pile up even when nobody read in
    // between.
    while (TesterContacts < contact) {
        ++TesterContacts;
        const int n = TesterContacts;
        // Now and then the radio reports no reading at all (128).
        const quint8 signal = n % 9 == 0 ? 128 : quint8(walk[n % int(std::size(walk))]);
        Items.insert(ITEM_SIGNAL, Le(signal, 1));
        // Contacts divisible by 5 add 2 resends, other contacts divisible by 7 add 1; contact 35
        // adds 2.
        const int resends = n % 5 == 0 ? 2 : (n % 7 == 0 ? 1 : 0);
        if (resends > 0)
            Items.insert(ITEM_RETRANSMISSIONS, Le(LeNumber(Items.value(ITEM_RETRANSMISSIONS)) + resends, 2));
    }
}

QJsonObject SimSerialDevice::ToJson() const {
    QJsonObject items;
    for (auto it = Items.cbegin(); it != Items.cend(); ++it) {
        // The MAC gets its own field, and the firmware is left out because SetHardwareType
        // rebuilds it from the hardware type.
        if (it.key() != ITEM_MAC && it.key() != ITEM_FIRMWARE)
            items.insert(QString::number(it.key()), SimHexBytes(it.value()));
    }
    return QJsonObject{
        {QStringLiteral("Hardware"), Hardware},
        {QStringLiteral("Mac"), SimHexBytes(Mac())},
        {QStringLiteral("Items"), items},
        {QStringLiteral("PollIntervalMs"), PollTimer.interval()},
        {QStringLiteral("TextIntervalMs"), TextTimer.interval()},
        {QStringLiteral("Misbehave"), Misbehave.Settings().ToJson()},
    };
}

bool SimSerialDevice::LoadJson(const QJsonObject& json, QString* error) {
    // Everything is read into locals and checked before anything changes, so a failed load leaves
    // the device as it was.
    quint8 hw = Hardware;
    QByteArray mac = Mac();
    int pollMs = PollTimer.interval();
    int textMs = TextTimer.interval();
    SimJsonFields fields(json, QStringLiteral("serial device"));
    fields.Number("Hardware", hw);
    fields.HexBytes("Mac", 8, mac);
    fields.Number("PollIntervalMs", pollMs);
    fields.Number("TextIntervalMs", textMs);
    if (!fields.Finish(error))
        return false;
    // Without a Misbehave object, the device takes default-constructed settings.
    std::optional<SimSerialMisbehaviour> misbehave = SimSerialMisbehaviour();
    if (json.contains(QStringLiteral("Misbehave")))
        misbehave =
            SimSerialMisbehaviour::FromJson(json.value(QStringLiteral("Misbehave")).toObject(), error);
    if (!misbehave)
        return false;
    const QJsonValue itemsValue = json.value(QStringLiteral("Items"));
    if (!itemsValue.isUndefined() && !itemsValue.isObject()) {
        SimSetError(error, QStringLiteral("serial device: field \"Items\" must be an object"));
        return false;
    }
    QMap<quint8, QByteArray> items;
    const QJsonObject itemsObject = itemsValue.toObject();
    for (auto it = itemsObject.constBegin(); it != itemsObject.constEnd(); ++it) {
        bool converted = false;
        // Keys are decimal item numbers such as "87"; item 0, numbers above 255 and values longer
        // than MAX_FRAME_VALUE are refused.
        const uint item = it.key().toUInt(&converted);
        QByteArray value;
        if (!converted || item == 0 || item > 0xFF || !SimParseHex(it.value().toString(), value) ||
            value.size() > MAX_FRAME_VALUE) {
            SimSetError(error,
                        QStringLiteral("serial device: item \"%1\" must be a number 1-255 with a hexadecimal "
                                       "value of at most %2 bytes")
                            .arg(it.key())
                            .arg(MAX_FRAME_VALUE));
            return false;
        }
        items.insert(quint8(item), value);
    }
    if (pollMs < 0 || textMs < 0) {
        SimSetError(error, QStringLiteral("serial device: intervals cannot be negative"));
        return false;
    }
    // Order matters: SetMac runs before SetHardwareType, which keeps only the MAC, and the loaded
    // items then overlay the factory ones.
    SetMac(mac);
    SetHardwareType(hw);
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        Items.insert(it.key(), it.value());
    SetPollInterval(pollMs);
    SetTextInterval(textMs);
    SetMisbehaviour(*misbehave);
    return true;
}
