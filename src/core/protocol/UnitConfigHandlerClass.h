#pragma once

#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/KeyChangeEncoder.h"
#include "core/protocol/KeyChangeSequence.h"
#include "core/protocol/ListPagingGuard.h"
#include "core/unit/KeyIds.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class ConfigResponseParser;
class DebugDownloadClass;
class InputObjectClass;
class RadioPayloadsClass;
class UnitConfigHooks;
class UnitInfoClass;

// A text the settings view should put into a key's editor (the Contact ID defaults).
struct KeyEditorText {
    quint16 KeyId = 0;
    QString Text;
};

// The one object through which the program talks to units. It owns the unit records, knows the
// unit being configured (the current unit) and its password, builds every request packet and hands
// it to the carrier through sendPacket, and parses what the units send back (ParseConfig). Views,
// the command line and tests follow what happens through the signals.
class UnitConfigHandlerClass : public QObject {
    Q_OBJECT
public:
    // Menu groups, command codes and list ids are named in core/unit/KeyIds.h.
    explicit UnitConfigHandlerClass(QObject* parent = nullptr);
    ~UnitConfigHandlerClass() override;

    // --- unit records ---
    const std::vector<std::unique_ptr<UnitInfoClass>>& Units() const { return UnitRecords; }
    UnitInfoClass* FindUnit(const QString& mac) const;
    // At most this many unit records: a flood of made-up MACs must not grow the list for ever.
    static constexpr int MAX_UNIT_RECORDS = 10000;
    // The record of the MAC; a new one is appended ("New unit. Mac: ...") when there is none. Either
    // way its RemoteIP becomes the IP text. nullptr (and a log line) when the list is full.
    UnitInfoClass* FindOrCreateUnit(const QString& mac, const QString& remoteIp);
    // Tells which local adapter a sender's IP was heard on; FindOrCreateUnit records it on the
    // unit (AdapterIP). Without one the adapter stays empty.
    void SetAdapterLookup(std::function<QString(const QString&)> lookup) {
        AdapterLookup = std::move(lookup);
    }
    // The same for a device that identified itself on a serial port ("New UnitInfoClass created").
    UnitInfoClass* FindOrCreateSerialUnit(const QString& mac);
    // Destroys every unit record (a new scan, a remote connect or disconnect); the current unit and
    // current input go with them.
    void ClearUnits();
    // Counts ClearUnits calls, so code holding a unit record across a signal can tell whether the
    // record may have been destroyed meanwhile.
    quint64 UnitsGeneration() const { return Generation; }

    // --- the unit being configured ---
    UnitInfoClass* CurrentUnit() const { return Current; }
    const QString& UnitPassword() const { return Password; }
    // Opening a unit: it becomes the current unit and its password goes into every request.
    void SetCurrentUnit(UnitInfoClass* unit, const QString& password);
    void ClearCurrentUnit();
    void SetUnitPassword(const QString& password) { Password = password; }
    bool IsCurrent(const UnitInfoClass* unit) const;
    // The input the input keys 151-159 of a reply apply to, and the unit it belongs to.
    InputObjectClass* CurrentInput() const { return CurrentInputRecord; }
    UnitInfoClass* CurrentInputUnit() const { return CurrentInputOwner; }
    void SetCurrentInput(UnitInfoClass* unit, InputObjectClass* input);
    // Input named by the last selector written into a key-change packet.
    const QString& LastInputAddress() const { return LastInput; }

    // --- requests to the current unit; each logs its line first. False when nothing was sent ---
    // Read a settings menu (KeyIds::GROUP_IP ...).
    bool RequestKeyGroup(quint16 group);
    // Read the keys of one input.
    bool RequestInput(const QString& address);
    // Read one page of a list; position 0 of the device or zone list empties that list first.
    bool RequestShortKey(quint16 key, quint16 position);
    // Read a key that takes a text argument (a node address, for instance).
    bool RequestKeyString(quint16 key, const QString& text);
    // Write a key from text (device and zone commands, set MAC, acknowledge an input).
    bool PostKeyString(quint16 key, const QString& text);
    // Run a command (KeyIds::COMMAND_REBOOT ...). KeyIds::COMMAND_CONTACT_ID_DEFAULTS sends no command: it
    // hands the default texts to the settings view (editorTextsRequested) and sends the password only.
    bool PostCommand(quint16 code);
    // Builds a packet of the type with the current unit's MAC, the unit password and the entries,
    // and sends it by the current unit's carrier (TCP for SocketType 1, UDP otherwise).
    bool RequestKeys(const QByteArray& entries, quint8 packetType);
    // The discovery read addressed to every unit, sent on the carrier given (UDP broadcast, or the
    // open TCP connection of a remote connect).
    bool SendDiscovery(const QString& password, quint8 socketType = 0);
    // "Send New Settings": all changes of the unit with that MAC, validated first; sends nothing when
    // a value is refused or there is no such unit. A change set that fits one packet goes at once.
    // One that needs several is paced (result.Paced): each further packet waits for the unit's
    // acknowledgement of the one before, keyChangePacketAcknowledged names the changes that
    // arrived, and keyChangesFinished tells how far it got.
    KeyChangeResult SendKeyChanges(const QString& mac, const QString& password,
                                   const QList<KeyChange>& changes);
    bool KeyChangesRunning() const { return Sequence.Running; }
    const KeyChangeSequence& KeyChanges() const { return Sequence; }
    // Gives up the rest of a paced change set (keyChangesFinished follows).
    void CancelKeyChanges();

    // "Scan for units": ends the start-up logging unless debugging was switched on, destroys every
    // unit record and sends the discovery read with the password on the carrier given (a UDP
    // broadcast, or the open TCP connection of a remote connect).
    bool ScanForUnits(const QString& password, quint8 socketType = 0);

    // The editor texts KeyIds::COMMAND_CONTACT_ID_DEFAULTS gives the keys the unit has.
    static QList<KeyEditorText> ContactIdDefaults(const UnitInfoClass& unit);

    // --- receiving ---
    // Every config packet from UDP or TCP (connect CommunicationClass::configPacketReceived here).
    void ParseConfig(const QByteArray& packet, const QString& senderIp, int socketType);
    // A write acknowledgement from the unit: releases the next packet of a paced change set when
    // it comes from the unit being written.
    void KeyChangeAcknowledged(const UnitInfoClass& unit);

    // --- paged lists (event log, debug log, device list, ARP table, zones) ---
    static bool IsListKey(quint16 key);
    // The parser brackets every list page of the current unit with these two: a page request made
    // in between continues that list and must pass its ListPagingGuard; any other one starts it.
    void ListPageArrived(quint16 key, qsizetype bytes);
    void ListPageParsed(UnitInfoClass& unit, quint16 key, bool nextRequested);
    // Counts the page requests sent, so the parser can tell whether a page asked for the next one.
    quint64 PageRequestCount() const { return PageRequests; }
    const ListPagingGuard& Paging(quint16 key) { return PagingGuards[key]; }

    // --- parts the handler owns or lends ---
    ConfigEnvelopeClass& Envelope() { return EnvelopeBuilder; }
    RadioPayloadsClass& Radio() { return *RadioPayloads; }
    // The unit debug log download ("UnitDebug_" + MAC + ".log").
    DebugDownloadClass& DebugDownload() { return *DebugDownloads; }
    // Bytes of an event-log download collected so far (until its last page arrives).
    QByteArray& EventLogAccumulator() { return EventLogBytes; }
    // Backup, restore, firmware timeout and serial devices plug in here; nullptr restores the
    // built-in hooks that do nothing. Not owned.
    void SetHooks(UnitConfigHooks* hooks);
    UnitConfigHooks& Hooks() const { return *InstalledHooks; }
    // Forwarded to the hooks; without a backup or restore running they do nothing (and give 0).
    bool BackupRunning() const;
    int CheckBackupList(int id);
    void RequestNextBackupItem();
    bool RestoreRunning() const;
    void PurgeRestoreItems();

    // One tick of the 1-second timer: firmware timeout, restore countdown, radio polling.
    void TimerTick();

Q_SIGNALS:
    // A finished packet for the carrier: socketType 0 UDP broadcast, 1 the TCP connection.
    void sendPacket(const QByteArray& packet, quint8 socketType, const QString& remoteIp);
    // A config response was parsed for the unit: its row in the unit list may have changed.
    void unitListChanged(UnitInfoClass* unit);
    // A config response of plain keys from the current unit: the settings view reprints its menu.
    void settingsChanged();
    // The last page of an event log arrived and the unit's EventLog holds the entries.
    void eventLogReady();
    // A firmware response from the current unit (the whole packet).
    void firmwareResponse(const QByteArray& packet);
    // A unit acknowledged a write.
    void writeAcknowledged(UnitInfoClass* unit);
    // Texts for the settings view to put into key editors (Contact ID defaults).
    void editorTextsRequested(const QList<KeyEditorText>& texts);
    // Every unit record is about to be destroyed; drop any pointer to one.
    void unitsCleared();
    // One page of a list arrived from the current unit; more is true when the next page was asked
    // for, false when the list is complete.
    void listPage(UnitInfoClass* unit, quint16 key, bool more);
    // A list was stopped before its end because the unit's pages went wrong (the reason says how).
    void listStopped(UnitInfoClass* unit, quint16 key, const QString& reason);
    // A packet of a paced change set was acknowledged; changeIndexes are the changes it carried.
    void keyChangePacketAcknowledged(const QString& mac, int packetIndex, const QList<int>& changeIndexes);
    // A paced change set ended: complete when acknowledged == total, otherwise it stopped short.
    void keyChangesFinished(const QString& mac, int acknowledged, int total);
    // A request was not sent for a reason the user should see (a serial device, for instance).
    void requestNotSent(const QString& text);

private:
    void ConnectRadio();
    bool SendToCurrentUnit(const QByteArray& packet);
    bool RefuseSerial();
    void SendNextKeyChangePacket();
    void FinishKeyChanges();
    void KeyChangeTick();

    ConfigEnvelopeClass EnvelopeBuilder;
    std::function<QString(const QString&)> AdapterLookup;
    std::vector<std::unique_ptr<UnitInfoClass>> UnitRecords;
    QHash<QString, UnitInfoClass*> UnitByMac;
    quint64 Generation = 0;
    UnitInfoClass* Current = nullptr;
    QString Password;
    InputObjectClass* CurrentInputRecord = nullptr;
    UnitInfoClass* CurrentInputOwner = nullptr;
    QString LastInput;
    QByteArray EventLogBytes;
    UnitConfigHooks* InstalledHooks;
    QTimer Timer;
    KeyChangeSequence Sequence;
    QByteArray LastKeyChangePacket;
    QHash<quint16, ListPagingGuard> PagingGuards;
    quint16 ParsingListKey = 0;
    quint64 PageRequests = 0;
    std::unique_ptr<ConfigResponseParser> Parser;
    // Child QObjects, destroyed with the handler.
    RadioPayloadsClass* RadioPayloads;
    DebugDownloadClass* DebugDownloads;
};
