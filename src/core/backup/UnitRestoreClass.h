#pragma once

#include "core/backup/RestorePlanClass.h"

#include <QObject>
#include <QString>
#include <QStringList>

class UnitConfigHandlerClass;
class UnitInfoClass;

// "Restore Settings": writes the items of a restore plan into the current unit, one packet at a
// time. Each packet waits for the unit's write acknowledgement; one left unacknowledged for 20
// seconds is sent again, three times in all, before the restore stops with
// "Restoring unit: Timeout... (k of n items written)".
//
// Only an acknowledgement from the unit being restored, while a packet is in flight, releases the
// next packet; it removes exactly the items of that packet.
class UnitRestoreClass : public QObject {
    Q_OBJECT
public:
    static constexpr int COUNTDOWN_SECONDS = 20;
    static constexpr int MAX_SENDS = 3;

    enum class Outcome { Done, Partial, TimedOut, Cancelled, Failed };
    Q_ENUM(Outcome)

    explicit UnitRestoreClass(UnitConfigHandlerClass& handler, QObject* parent = nullptr);

    // True when the file does not say it is this unit's (another MAC, or no readable MAC): the
    // window asks first and the command line needs --yes.
    static bool IsOtherUnitsFile(const QByteArray& fileMac, const QString& unitMac);

    // Starts writing the plan into the current unit. Items the plan refused were already named;
    // the restore then ends Partial. False (with the reason) when nothing was started.
    bool StartRestore(const RestorePlanClass& plan, QString* reason = nullptr);
    void Cancel();

    bool Running() const { return Active; }
    int Total() const { return TotalItems; }
    int Written() const { return Next; }
    int Sends() const { return Tries; }
    int PacketsSent() const { return PacketCount; }
    const QString& UnitMac() const { return Mac; }

    // --- driven by the config handler ---
    void RestoreCountdownTick();

Q_SIGNALS:
    // "Restoring unit: k / n" after every acknowledged packet (and 0 / n at the start).
    void progress(int written, int total, const QString& text);
    // The end: the window's label text ("Restoring unit done!", "Restoring unit: Timeout... (k of n
    // items written)", ...).
    void finished(UnitRestoreClass::Outcome outcome, const QString& text);

private:
    void OnWriteAcknowledged(UnitInfoClass* unit);
    void SendNextRestoreItems();
    void Finish(Outcome outcome, const QString& text);

    UnitConfigHandlerClass& Handler;
    RestorePlanClass Plan;
    QString Mac;
    bool Active = false;
    int TotalItems = 0;
    int Next = 0;     // items written so far: the first item of the packet in flight
    int InFlight = 0; // items of the packet in flight; 0 when none is
    int Countdown = 0;
    int Tries = 0;
    int PacketCount = 0;
};
