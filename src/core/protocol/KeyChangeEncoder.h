#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class ConfigEnvelopeClass;

// One value the user changed: what the settings view (or the command line) hands over for
// "Send New Settings".
struct KeyChange {
    quint16 KeyId = 0;
    // The editor's text: "Yes"/"No", an option index, "192.168.1.20", "01:30:05", a number, text.
    QString ValueText;
    // The key's type code from the key table; it decides how the text is encoded.
    int RawType = 0;
    // For the input keys 151-169: the address of the input the editor belongs to. Empty otherwise.
    QString InputAddress;
};

// Why a change set was not sent: the first value that did not convert.
struct KeyChangeRefusal {
    quint16 KeyId = 0;
    QString ValueText;
    QString Reason; // plain words, for a message box or stderr
};

// One change placed in a write packet: its index in the change set, the input selector that goes
// before it (empty when its input is already selected in that packet) and its key entry.
struct KeyChangePacketItem {
    int ChangeIndex = 0;
    QByteArray Selector;
    QByteArray Entry;
};
using KeyChangePacketPlan = QList<KeyChangePacketItem>;

struct KeyChangeResult {
    // Set when nothing was sent because a value was refused (or the unit is unknown).
    std::optional<KeyChangeRefusal> Refusal;
    // The write packets built, in sending order. Empty when refused; a change set that goes out
    // one packet per acknowledgement holds only the packets sent so far.
    QList<QByteArray> Packets;
    // For every packet of the change set, the indexes of the changes it carries.
    QList<QList<int>> PacketChanges;
    // True when the change set needs several packets and each one waits for the unit's
    // acknowledgement of the one before: the outcome arrives later through the handler's signals.
    bool Paced = false;

    bool Ok() const { return !Refusal.has_value(); }
    int PacketCount() const { return static_cast<int>(PacketChanges.size()); }
};

// Turns a set of changed values into write packets. Every value is converted before anything is
// built, so a value that does not convert leaves nothing sent and the caller's editors untouched.
// A set that does not fit one key-change packet is spread over several, each complete on its own:
// it carries the password entry, and every input key in it is preceded by its input's selector.
class KeyChangeEncoder {
public:
    // The value bytes of one change by its raw type. False, with the reason, when the text does not
    // convert. Types: 1 Yes/No (one byte), 2 option index (one byte), 3 dotted IPv4 (four bytes),
    // 5 "HH:MM:SS" (seconds, two bytes), 8-11 number (two bytes), 0/4/6 text (one byte a character).
    static bool EncodeValue(int rawType, const QString& text, QByteArray& value, QString& reason);

    // The key entry of one change (without its input selector), or nothing with the reason.
    static std::optional<QByteArray> EncodeKeyEntry(const KeyChange& change, QString& reason);

    // Entry 0x0096 that makes the unit apply the following input keys to one input.
    static QByteArray InputSelectorEntry(const QString& address);

    // "TComboBox", "TEdit", "TMemo" or "TMaskEdit": the editor kind of a raw type, as the change
    // log lines name it.
    static QString EditorKindOf(int rawType);

    // Validates every change, then builds the write packets for the MAC and password in
    // key-change buffers, using the envelope's packet counter. lastInputAddress is the handler's
    // "last input address": emptied at the start of every packet, left at the last selector written.
    // An empty change set still gives one packet holding only the password entry.
    static KeyChangeResult BuildPackets(ConfigEnvelopeClass& envelope, const QString& macText,
                                        const QString& password, const QList<KeyChange>& changes,
                                        QString& lastInputAddress);

    // The first half of BuildPackets: validates every change and spreads the entries over packets
    // without building any. The result carries the refusal or PacketChanges; plans gets the items.
    static KeyChangeResult PlanPackets(const QString& password, const QList<KeyChange>& changes,
                                       QList<KeyChangePacketPlan>& plans);
    // The second half: one write packet of a plan, with its "Changed to:" log lines, using the
    // envelope's packet counter. Empty when it could not be built.
    static QByteArray BuildPlannedPacket(ConfigEnvelopeClass& envelope, const QString& macText,
                                         const QString& password, const QList<KeyChange>& changes,
                                         const KeyChangePacketPlan& plan, QString& lastInputAddress);

private:
    static bool EncodeIpDots(const QString& text, QByteArray& value, QString& reason);
    static bool EncodeDuration(const QString& text, QByteArray& value, QString& reason);
    static bool ParseInteger(const QString& text, int& number);
};
