#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct cJSON;

// What a restore writes, worked out from a settings file before the first packet goes: one item
// per key, input, zone and device, each already encoded as the key entries of a write packet. An
// item that cannot be written as the file says (a number too large for its field, Data that is not
// hexadecimal, a zone that does not fit its bytes, a device address that is not one device) is
// refused here with its reason, so nothing is cut or changed in silence.
struct RestoreItem {
    enum Kind { KEY = 0, INPUT, ZONE, DEVICE };
    Kind ItemKind = KEY;
    QString Name;       // "KEY:24", "INPUT:1", "ZONE:3", "DEVICE:00124B0001A2B3C4"
    QByteArray Entries; // the key entries this item adds to a write packet
};

class RestorePlanClass {
public:
    // Sections the restore may write.
    enum Section { KEYS = 1, INPUTS = 2, ZONES = 4, DEVICES = 8, ALL_SECTIONS = 15 };
    static constexpr int MAX_ITEMS_PER_PACKET = 10;
    static constexpr int MAX_DEVICES_PER_PACKET = 5;
    // A key entry packet is built in a 1,300-byte buffer.
    static constexpr int PACKET_CAPACITY = 1300;

    // Builds the items of the sections in the order keys, inputs, zones, devices. passwordLength
    // sizes the password entry every packet carries.
    static RestorePlanClass FromDocument(const cJSON* document, int sections, int passwordLength);

    QList<RestoreItem> Items;
    // "KEY:24 (GPRS APN): 70000 does not fit its 2-byte field", one line per refused item.
    QStringList Refused;
    // The radio map layout lines the file carries, restored with the devices (empty in older files).
    QStringList NetworkLayout;

    // How many items from index `from` go into the next packet: all of one kind, at most ten
    // (five devices), and no more than fit the packet buffer.
    int GroupSize(int from) const;
    // Bytes of a packet holding the item entries from..from+count-1.
    int PacketBytes(int from, int count) const;

    // Whether a key id is ever written back: a settings key "Send New Settings" could send, other
    // than the unit's address settings, MAC and password.
    static bool IsRestorableKey(int keyId);
    static QString KindName(RestoreItem::Kind kind);

    // The value bytes of one key as the file gives it; nothing, with the reason, when it cannot be
    // written as it stands.
    static std::optional<QByteArray> KeyValue(int keyId, const QString& data, const QString& stringData,
                                              QString& reason);
    // A zone output in the unit's own form: "" gives 00 00, "n" gives FE n, and 16 hexadecimal
    // digits ":" n give the eight address bytes and n.
    static std::optional<QByteArray> OutputValue(const QString& text, QString& reason);

private:
    int PasswordEntryBytes = 0;
};
