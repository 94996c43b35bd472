/*
 * Sends the identity request on the serial transport when Start runs and again on each Tick until
 * the countdown runs out, then reports noDeviceDetected. Every serial frame the transport delivers
 * goes to HandleFrame. When a frame is an identity reply, HandleFrame turns its MAC bytes into a
 * unit record through the config handler, makes that record the current unit and ends the
 * countdown.
 */
#include "core/protocol/SerialDeviceDetector.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/MacText.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

SerialDeviceDetector::SerialDeviceDetector(CommunicationClass& transport, UnitConfigHandlerClass& handler,
                                           QObject* parent)
    : QObject(parent), Transport(transport), Handler(handler) {
    // The lambda drops HandleFrame's result, so frames that are not identity replies pass by
    // silently.
    connect(&Transport, &CommunicationClass::serialFrameReceived, this,
            [this](const QByteArray& frame) { HandleFrame(frame); });
}

QByteArray SerialDeviceDetector::IdentityRequest() {
    return QByteArray::fromHex("11010000");
}

void SerialDeviceDetector::Start() {
    // Trace: Start sets 10 and sends once. Ticks one to nine count down to 9 through 1 and send
    // again. The tenth tick reaches 0 and reports, so ten requests go out in all.
    Countdown = DETECTION_SECONDS;
    Transport.SendSerial(IdentityRequest());
}

void SerialDeviceDetector::Tick() {
    // A countdown of 0 means idle, stopped, answered or already reported, so later ticks do
    // nothing.
    if (Countdown <= 0)
        return;
    if (--Countdown > 0) {
        Transport.SendSerial(IdentityRequest());
        return;
    }
    Q_EMIT noDeviceDetected();
}

namespace {

// The eight MAC bytes of an identity reply, or nothing for any other frame. Serial frame numbers
// are little-endian.
QByteArray IdentityBytes(const QByteArray& frame) {
    // A frame shorter than one item byte, two length bytes and the MAC bytes leaves the reader not
    // ok, and the frame is rejected.
    ByteReader reader(frame);
    const quint8 item = reader.readU8();
    const quint16 length = reader.readU16LE();
    const QByteArray mac = reader.readBytes(SERIAL_MAC_BYTES);
    if (!reader.ok() || item != SerialDeviceDetector::IDENTITY_ITEM || length != SERIAL_MAC_BYTES)
        return QByteArray();
    return mac;
}

} // namespace

QString SerialDeviceDetector::IdentityMac(const QByteArray& frame) {
    return SerialMacText(IdentityBytes(frame));
}

bool SerialDeviceDetector::HandleFrame(const QByteArray& frame) {
    const QByteArray bytes = IdentityBytes(frame);
    if (bytes.isEmpty())
        return false;
    const QString mac = SerialMacText(bytes);
    WriteLog(QStringLiteral("Mac parsed: ") + mac);
    UnitInfoClass* unit = Handler.FindOrCreateSerialUnit(mac);
    // A full unit list still counts as an identity reply, but the countdown keeps running, so
    // requests go on and noDeviceDetected can still follow.
    if (unit == nullptr)
        return true;
    // The device is the unit being worked on from now on, with the password already given.
    Handler.SetCurrentUnit(unit, Handler.UnitPassword());
    unit->SetKeyData(KeyIds::KEY_DEVICE_MAC_ADDRESS, bytes);
    unit->SetKeyValue(KeyIds::KEY_DEVICE_TC_LINK_KEY, 0);
    // Zeroing the countdown stops further requests and keeps Tick from reporting noDeviceDetected.
    Countdown = 0;
    Q_EMIT Handler.unitListChanged(unit);
    Q_EMIT deviceIdentified(unit);
    return true;
}
