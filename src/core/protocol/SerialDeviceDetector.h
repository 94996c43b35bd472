#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class CommunicationClass;
class UnitConfigHandlerClass;
class UnitInfoClass;

// "Serial connect": asks the device on the open serial port who it is (11 01 00 00), again on
// every tick of the caller's 1-second timer for 10 seconds, and ends the moment the device answers
// with its identity (item 1 with its eight MAC bytes). The device then becomes a unit record with
// SocketType 2 and the config handler's current unit, holding its MAC in key 4352. The main window
// and the command line run the same detector; neither parses the answer itself.
class SerialDeviceDetector : public QObject {
    Q_OBJECT
public:
    static constexpr int DETECTION_SECONDS = 10;
    static constexpr quint8 IDENTITY_ITEM = 1;

    SerialDeviceDetector(CommunicationClass& transport, UnitConfigHandlerClass& handler,
                         QObject* parent = nullptr);

    // Starts (or restarts) the detection on the serial port the transport has open.
    void Start();
    // One second passed: asks again while the countdown runs; at its end reports noDeviceDetected.
    void Tick();
    // Ends the detection without a report.
    void Stop() { Countdown = 0; }
    int SecondsLeft() const { return Countdown; }

    // The identity request frame, 11 01 00 00.
    static QByteArray IdentityRequest();
    // The device's MAC text from an identity reply frame (item 1, 16-bit little-endian length 8,
    // the eight bytes), or empty for any other frame.
    static QString IdentityMac(const QByteArray& frame);

    // Handles a serial reply frame; true when it was an identity reply.
    bool HandleFrame(const QByteArray& frame);

Q_SIGNALS:
    void deviceIdentified(UnitInfoClass* unit);
    void noDeviceDetected();

private:
    CommunicationClass& Transport;
    UnitConfigHandlerClass& Handler;
    int Countdown = 0;
};
