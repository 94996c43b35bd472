#include "core/serial/SerialDeviceProtocolClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/SerialDeviceDetector.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/serial/SerialItemTable.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/UnitInfoClass.h"

namespace {

QString TwoHexDigits(int byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString LabelOfItem(quint8 item) {
    const SerialItemTable::ItemRule* rule = SerialItemTable::RuleOfItem(item);
    const uint16_t slot = rule != nullptr ? FindKeyIndex(rule->Key) : KEY_NOT_FOUND;
    return slot != KEY_NOT_FOUND ? KeyDefinitionAt(slot).Label : QStringLiteral("item %1").arg(item);
}

} // namespace

SerialDeviceProtocolClass& SerialDeviceProtocolClass::Of(UnitConfigHandlerClass& handler,
                                                         CommunicationClass& transport) {
    auto* protocol = handler.findChild<SerialDeviceProtocolClass*>(QString(), Qt::FindDirectChildrenOnly);
    if (protocol == nullptr) {
        protocol = new SerialDeviceProtocolClass(handler, transport);
        // The handler has one set of hooks (backup, restore, firmware); the serial hooks ride on it.
        UnitJobsClass::Of(handler).SetSerialProtocol(protocol);
    }
    return *protocol;
}

SerialDeviceProtocolClass::SerialDeviceProtocolClass(UnitConfigHandlerClass& handler,
                                                     CommunicationClass& transport)
    : QObject(&handler), Handler(handler), Transport(transport),
      IdentityDetector(new SerialDeviceDetector(transport, handler, this)) {
    // Signals carry unit records; queued connections and signal spies need the type registered.
    qRegisterMetaType<UnitInfoClass*>();
    ItemTimer.setSingleShot(true);
    ItemTimer.setInterval(ITEM_TIMEOUT_MS);
    connect(&ItemTimer, &QTimer::timeout, this, &SerialDeviceProtocolClass::OnItemTimeout);
    // The detector was connected to the transport first, so it has made the device the current unit
    // before its identity reply reaches OnFrame (which leaves identity replies to it).
    connect(IdentityDetector, &SerialDeviceDetector::deviceIdentified, this,
            &SerialDeviceProtocolClass::OnIdentified);
    connect(&Transport, &CommunicationClass::serialFrameReceived, this, &SerialDeviceProtocolClass::OnFrame);
    connect(&Handler, &UnitConfigHandlerClass::unitsCleared, this, [this] {
        ItemTimer.stop();
        Running = false;
        Expected = 0;
        Missing.clear();
    });
}

UnitInfoClass* SerialDeviceProtocolClass::SerialUnit() const {
    UnitInfoClass* unit = Handler.CurrentUnit();
    return unit != nullptr && unit->SocketType == UnitInfoClass::SOCKET_SERIAL ? unit : nullptr;
}

bool SerialDeviceProtocolClass::Send(const QByteArray& frame) {
    return !frame.isEmpty() && Transport.SendSerial(frame);
}

void SerialDeviceProtocolClass::OnIdentified(UnitInfoClass* unit) {
    // A new identity starts the read afresh: what an earlier read missed no longer counts.
    Missing.clear();
    Running = true;
    Q_EMIT deviceOpened(unit);
    if (SerialUnit() == unit)
        ContinueAfter(SerialItemTable::KindOf(SerialItemTable::HardwareOf(*unit)), SerialItemTable::ITEM_MAC);
}

void SerialDeviceProtocolClass::OnFrame(const QByteArray& frame) {
    if (!SerialDeviceDetector::IdentityMac(frame).isEmpty())
        return; // the detector's
    ByteReader reader(frame);
    const quint8 item = reader.readU8();
    const quint16 length = reader.readU16LE();
    const QByteArray value = reader.readBytes(length);
    UnitInfoClass* unit = SerialUnit();
    // Replies while no serial device is open are dropped (the transport has logged them).
    if (!reader.ok() || unit == nullptr)
        return;
    // The next item follows the device kind as it was before this reply.
    const int kind = SerialItemTable::KindOf(SerialItemTable::HardwareOf(*unit));
    const std::optional<quint16> key = SerialItemTable::StoreReply(*unit, item, value);
    if (!key)
        return; // an item type of no key: ignored
    WriteLog(QStringLiteral("Update serial key: 0x") + TwoHexDigits(item));
    Q_EMIT keyUpdated(unit, *key);
    if (SerialUnit() != unit)
        return; // the window closed meanwhile
    // A reply that is not the one a running read waits for (a poll's answer, a late repeat) is
    // kept but does not start a second walk beside the first.
    if (Running && Expected != 0 && item != Expected)
        return;
    ItemTimer.stop();
    Expected = 0;
    Running = true;
    ContinueAfter(kind, item);
}

void SerialDeviceProtocolClass::ContinueAfter(int kind, quint8 item) {
    if (const std::optional<quint8> next = SerialItemTable::NextItem(kind, item))
        SendRead(*next);
    else
        FinishRead();
}

void SerialDeviceProtocolClass::SendRead(quint8 item) {
    Expected = item;
    Attempts = 1;
    Running = true;
    Send(SerialItemTable::ReadFrame(item));
    ItemTimer.start();
}

void SerialDeviceProtocolClass::OnItemTimeout() {
    UnitInfoClass* unit = SerialUnit();
    if (unit == nullptr || Expected == 0) {
        Running = false;
        Expected = 0;
        return;
    }
    if (Attempts < ITEM_ATTEMPTS) {
        ++Attempts;
        WriteLog(QStringLiteral("No serial reply for item 0x%1, asking again").arg(TwoHexDigits(Expected)));
        Send(SerialItemTable::ReadFrame(Expected));
        ItemTimer.start();
        return;
    }
    const quint8 item = Expected;
    Expected = 0;
    Missing.append(LabelOfItem(item));
    WriteLog(QStringLiteral("No serial reply for item 0x%1 (%2)").arg(TwoHexDigits(item), Missing.last()));
    ContinueAfter(SerialItemTable::KindOf(SerialItemTable::HardwareOf(*unit)), item);
}

void SerialDeviceProtocolClass::FinishRead() {
    ItemTimer.stop();
    Expected = 0;
    if (!Running)
        return;
    Running = false;
    const QStringList missing = Missing;
    Missing.clear();
    if (!missing.isEmpty())
        WriteLog(QStringLiteral("Serial read incomplete. Missing: ") + missing.join(QStringLiteral(", ")));
    Q_EMIT readFinished(SerialUnit(), missing);
}

bool SerialDeviceProtocolClass::RequestKeyGroup(quint16 group) {
    Q_UNUSED(group);
    if (SerialUnit() == nullptr)
        return false;
    Missing.clear();
    SendRead(SerialItemTable::ITEM_FIRMWARE);
    return true;
}

bool SerialDeviceProtocolClass::PostCommand(quint16 code) {
    const UnitInfoClass* unit = SerialUnit();
    return unit != nullptr && Send(SerialItemTable::CommandFrame(code, *unit));
}

KeyChangeResult SerialDeviceProtocolClass::SendKeyChanges(const QList<KeyChange>& changes) {
    KeyChangeResult result;
    if (SerialUnit() == nullptr) {
        result.Refusal = KeyChangeRefusal{0, QString(), QStringLiteral("No serial device is open.")};
        return result;
    }
    // Every value first: a refusal must leave the device untouched and every editor as typed.
    QList<QPair<int, QByteArray>> frames;
    for (int i = 0; i < changes.size(); ++i) {
        std::optional<QByteArray> frame;
        QString reason;
        if (!SerialItemTable::EncodeWrite(changes.at(i), frame, reason)) {
            result.Refusal = KeyChangeRefusal{changes.at(i).KeyId, changes.at(i).ValueText, reason};
            return result;
        }
        if (frame)
            frames.append({i, *frame});
    }
    for (const auto& [index, frame] : frames) {
        const KeyChange& change = changes.at(index);
        WriteLog(KeyChangeEncoder::EditorKindOf(change.RawType) + QStringLiteral(" (") +
                 QString::number(change.KeyId) + QStringLiteral(") Changed to: ") + change.ValueText);
        Send(frame);
        result.Packets.append(frame);
        result.PacketChanges.append(QList<int>{index});
    }
    return result;
}

bool SerialDeviceProtocolClass::SendRefreshPoll() {
    const UnitInfoClass* unit = SerialUnit();
    return unit != nullptr && Send(SerialItemTable::RefreshFrame(*unit));
}

bool SerialDeviceProtocolClass::SendDebugText(const QString& text) {
    return !text.isEmpty() && Send(SerialItemTable::DebugTextFrame(text));
}

bool SerialDeviceProtocolClass::SendEpanId() {
    return Send(SerialItemTable::EpanIdFrame());
}
