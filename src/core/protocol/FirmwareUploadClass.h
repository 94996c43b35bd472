#pragma once

#include "core/protocol/FirmwareFileClass.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class UnitConfigHandlerClass;

// A firmware upload to the current unit: a start entry announcing size and checksum, the file in
// 1,024-byte data entries one per acknowledgement, and "done", after which the unit checks and
// stores the firmware. Every step must be answered within 20 seconds (counted on the config
// handler's 1-second tick), "done" included, or the upload ends with "Firmware update timeout".
//
// Only the answer the current step waits for is acted on; a stray, duplicated or late answer is
// logged and dropped, so nothing is ever sent twice or read outside the file. The windows and the
// command line follow the upload through the signals.
class FirmwareUploadClass : public QObject {
    Q_OBJECT
public:
    // Firmware response statuses.
    static constexpr quint16 FIRMWARE_START_OK = 0;
    static constexpr quint16 FIRMWARE_DATA_OK = 1;
    static constexpr quint16 FIRMWARE_UPDATE_OK = 2;
    static constexpr quint16 FIRMWARE_UPDATE_CHKERROR = 3;
    // Steps of the firmware entry.
    static constexpr quint16 STEP_START = 0;
    static constexpr quint16 STEP_DATA = 1;
    static constexpr quint16 STEP_DONE = 2;
    static constexpr int STEP_TIMEOUT_SECONDS = 20;

    enum class State {
        Idle,
        WaitingStart,
        Sending,
        WaitingFinal,
        Updated,
        ChecksumError,
        TimedOut,
        Aborted,
        Failed
    };
    Q_ENUM(State)

    explicit FirmwareUploadClass(UnitConfigHandlerClass& handler, QObject* parent = nullptr);

    // Starts an upload of an accepted file to the current unit. False (with the reason) when
    // another upload is running, the file was not accepted or no unit is open; nothing is sent then.
    bool InitFlashHandler(const FirmwareFileInfo& file, QString* reason = nullptr);
    // Ends the upload at once: no further packets, later answers are ignored.
    void Abort();

    // A "Firmware Response" packet of the current unit.
    void HandleFirmwareResponse(const QByteArray& packet);
    // One tick of the handler's 1-second timer.
    void FirmwareTimeoutTick();

    State CurrentState() const { return Phase; }
    bool Running() const;
    int Timeout() const { return TimeoutSeconds; }
    int PacketCount() const { return Packets; }
    // The packet whose acknowledgement is awaited while sending.
    int PacketInFlight() const { return InFlight; }
    qint64 BytesAcknowledged() const { return Acknowledged; }
    const QString& UnitMac() const { return TargetMac; }
    const FirmwareFileInfo& File() const { return Firmware; }

    // Bytes of an entry, for the tests and the benchmark: start, one data packet, done.
    QByteArray StartEntry() const;
    QByteArray DataEntry(int packetNumber) const;
    QByteArray DoneEntry() const;

    // sent * 100 / size as a whole number, computed in 64 bits.
    static int Percent(qint64 sent, qint64 size);

Q_SIGNALS:
    // The start entry went out: the window shows "0 bytes / size bytes", "0%".
    void started(qint64 size, int packets);
    // "Sending firmware info...", "Uploading new firmware...", "Firmware sent".
    void statusChanged(const QString& text);
    // After each acknowledged packet: packets acknowledged, bytes sent, size, percent.
    void progress(int packetsAcknowledged, qint64 bytesSent, qint64 size, int percent);
    // The upload ended: Updated, ChecksumError, TimedOut, Aborted or Failed, with the status text.
    void finished(FirmwareUploadClass::State state, const QString& text);

private:
    bool SendFirmwareStart();
    bool SendFirmwareData(int packetNumber);
    bool SendFirmwareDone();
    bool SendEntry(const QByteArray& entry, const char* errorLine);
    quint16 EntryKey() const;
    void Finish(State state, const QString& text);
    bool StillTheSameUnit();

    UnitConfigHandlerClass& Handler;
    FirmwareFileInfo Firmware;
    QString TargetMac;
    State Phase = State::Idle;
    int TimeoutSeconds = 0;
    int Packets = 0;
    int InFlight = -1;
    qint64 Acknowledged = 0;
};
