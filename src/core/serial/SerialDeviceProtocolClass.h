#pragma once

#include "core/protocol/KeyChangeEncoder.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class CommunicationClass;
class SerialDeviceDetector;
class UnitConfigHandlerClass;
class UnitInfoClass;

// Talks to the wireless device on the serial cable once it has identified itself: reads its items
// one after the other in the order of its kind (each reply asks for the next), stores every reply
// in the device's unit record, and sends its commands and key changes as serial frames. The
// config handler reaches it through its hooks, so "Refresh", "Send New Settings" and the commands
// of the unit window work on a serial device as they do on a network unit.
//
// A device may lose a reply. Each read therefore waits ItemTimeout for its item, asks twice more,
// then notes the item as missing and goes on with the next one; readFinished names what stayed
// unanswered once the sequence has been walked.
//
// One lives beside each config handler (its child), with the one serial detector of the program;
// the main window and the command line both reach it through Of().
class SerialDeviceProtocolClass : public QObject {
    Q_OBJECT
public:
    static constexpr int ITEM_TIMEOUT_MS = 1000;
    static constexpr int ITEM_ATTEMPTS = 3;

    // The protocol of the handler, created (with its detector) and installed on first use.
    static SerialDeviceProtocolClass& Of(UnitConfigHandlerClass& handler, CommunicationClass& transport);

    SerialDeviceDetector& Detector() { return *IdentityDetector; }
    void SetItemTimeout(int ms) { ItemTimer.setInterval(qMax(1, ms)); }
    int ItemTimeout() const { return ItemTimer.interval(); }

    // --- what the config handler's hooks forward ---
    // Any menu read of a serial device rereads everything from its firmware item on.
    bool RequestKeyGroup(quint16 group);
    bool PostCommand(quint16 code);
    // Every change is checked and encoded first; only when all are sound do the frames go out, one
    // per key. A refusal sends nothing and names the key and the value.
    KeyChangeResult SendKeyChanges(const QList<KeyChange>& changes);

    // --- the unit window's serial extras ---
    // The automatic refresh's poll (retransmissions, or the radio status while not joined).
    bool SendRefreshPoll();
    // Text for the device's debug console; nothing goes for an empty text.
    bool SendDebugText(const QString& text);
    bool SendEpanId();

    // True while a read sequence is being walked.
    bool ReadRunning() const { return Running; }
    // The item read now (0 when none is waited for).
    quint8 ExpectedItem() const { return Expected; }

Q_SIGNALS:
    // A device identified itself (every identity reply, also of a device already open).
    void deviceOpened(UnitInfoClass* unit);
    // A reply was stored in the current serial unit: the key to reprint (0: several keys).
    void keyUpdated(UnitInfoClass* unit, quint16 keyId);
    // The read sequence was walked to its end; missing names the items left unanswered by label.
    void readFinished(UnitInfoClass* unit, const QStringList& missing);

private:
    SerialDeviceProtocolClass(UnitConfigHandlerClass& handler, CommunicationClass& transport);
    void OnIdentified(UnitInfoClass* unit);
    void OnFrame(const QByteArray& frame);
    void OnItemTimeout();
    void ContinueAfter(int kind, quint8 item);
    void SendRead(quint8 item);
    void FinishRead();
    UnitInfoClass* SerialUnit() const;
    bool Send(const QByteArray& frame);

    UnitConfigHandlerClass& Handler;
    CommunicationClass& Transport;
    SerialDeviceDetector* IdentityDetector;
    QTimer ItemTimer;
    bool Running = false;
    quint8 Expected = 0;
    int Attempts = 0;
    QStringList Missing;
};
