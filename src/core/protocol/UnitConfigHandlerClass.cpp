/*
 * Owns the unit records: a vector of unique_ptr holds them, and a hash finds them by MAC. The
 * current unit and its password feed every request. Each request builds its key entries, wraps
 * them into a packet with the current unit's MAC and password in RequestKeys, and leaves through
 * the sendPacket signal. Serial units are handed to the installed hooks or refused. Replies go to
 * ConfigResponseParser, which brackets each list page with ListPageArrived and ListPageParsed so
 * that RequestShortKey can tell a continued list from a new one. A one-second timer drives the
 * hooks, the key-change acknowledgement timeout and radio polling.
 */
#include "core/protocol/UnitConfigHandlerClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteWriter.h"
#include "core/protocol/ConfigResponseParser.h"
#include "core/protocol/UnitConfigHooks.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/SaveDebugData.h"
#include "core/unit/UnitInfoClass.h"

namespace {

// TimerTick runs once per interval, so every countdown it drives counts in seconds.
constexpr int TIMER_INTERVAL_MS = 1000;

// Serves when no backup, restore, firmware or serial implementation is installed.
UnitConfigHooks& NoHooks() {
    // A function-local static is created on first use and lives to program end, so InstalledHooks
    // can always point at it.
    static UnitConfigHooks hooks;
    return hooks;
}

// Big-endian. Position 300 (0x012C) gives the bytes 01 2C, and 0 gives 00 00.
QByteArray ShortValue(quint16 value) {
    QByteArray bytes;
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
    return bytes;
}

struct ContactIdDefault {
    quint16 Key;
    const char* Text;
};

// Keys not listed here get EMPTY_CONTACT_ID.
constexpr ContactIdDefault CONTACT_ID_DEFAULTS[] = {
    {0x1200, "11*,---,---,---,---"}, {0x1201, "373,---,---,---,---"}, {0x1203, "13*,---,---,---,---"},
    {0x1206, "12*,---,---,---,---"}, {0x1207, "375,376,---,---,---"}, {0x1209, "15*,16*,10*,14*,---"},
    {0x120A, "20*,3**,---,---,---"}, {0x1218, "401,---,---,---,---"},
};
constexpr const char* EMPTY_CONTACT_ID = "---,---,---,---,---";

} // namespace

// The parser receives a reference to the handler while the handler is still being constructed.
// Hooks start as NoHooks, so hook calls never see a null pointer.
UnitConfigHandlerClass::UnitConfigHandlerClass(QObject* parent)
    : QObject(parent), InstalledHooks(&NoHooks()), Parser(std::make_unique<ConfigResponseParser>(*this)),
      RadioPayloads(new RadioPayloadsClass(this)), DebugDownloads(new DebugDownloadClass(this)) {
    // Must come after the initializer list, because it dereferences RadioPayloads and
    // DebugDownloads.
    ConnectRadio();
    Timer.setInterval(TIMER_INTERVAL_MS);
    connect(&Timer, &QTimer::timeout, this, &UnitConfigHandlerClass::TimerTick);
    // The timer starts at once and ticks for the handler's whole life, even when no unit is open.
    Timer.start();
}

UnitConfigHandlerClass::~UnitConfigHandlerClass() {
    WriteLog(QStringLiteral("Destroy UnitConfigHandlerClass"));
    // Children such as the installed hooks call back into the handler as they go; QObject would
    // delete them only after this object has stopped being a handler.
    qDeleteAll(findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
}

void UnitConfigHandlerClass::ConnectRadio() {
    // The unit argument is ignored. The step forwards to CheckBackupList, which gives 0 unless a
    // backup is running.
    RadioPayloads->SetBackupStep([this](UnitInfoClass&, quint16 key) { return CheckBackupList(key); });
    // Current is read when the radio asks, not when this is set, so the radio sees whatever unit
    // is current at that moment, nullptr included.
    RadioPayloads->SetCurrentUnitSource([this]() { return Current; });
    // Radio and debug-download page requests use RequestShortKey too, so they pass the same paging
    // guards as the parser's own.
    connect(RadioPayloads, &RadioPayloadsClass::requestShortKey, this,
            [this](quint16 key, quint16 position) { RequestShortKey(key, position); });
    connect(RadioPayloads, &RadioPayloadsClass::requestKeyString, this,
            [this](quint16 key, const QString& text) { RequestKeyString(key, text); });
    connect(DebugDownloads, &DebugDownloadClass::requestShortKey, this,
            [this](quint16 key, quint16 position) { RequestShortKey(key, position); });
}

// ---- unit records ----------------------------------------------------------------------------

UnitInfoClass* UnitConfigHandlerClass::FindUnit(const QString& mac) const {
    // MACs are matched as exact strings, so texts that differ only in case are different units.
    return UnitByMac.value(mac, nullptr);
}

UnitInfoClass* UnitConfigHandlerClass::FindOrCreateUnit(const QString& mac, const QString& remoteIp) {
    UnitInfoClass* unit = FindUnit(mac);
    if (unit == nullptr) {
        // The cap applies only to new records; known MACs are still found and updated when the
        // list is full.
        if (UnitRecords.size() >= MAX_UNIT_RECORDS) {
            WriteLog(QStringLiteral("Unit list full. New unit refused. Mac: ") + mac +
                     QStringLiteral(". RemoteIP: ") + remoteIp);
            return nullptr;
        }
        // Only the unique_ptrs move when the vector grows, so the raw pointers kept in the hash
        // and in Current stay valid.
        UnitRecords.push_back(std::make_unique<UnitInfoClass>(mac));
        unit = UnitRecords.back().get();
        UnitByMac.insert(mac, unit);
        WriteLog(QStringLiteral("New unit. Mac: ") + mac + QStringLiteral(". RemoteIP: ") + remoteIp);
    }
    // Overwritten on every call, so the record follows the sender's latest address.
    unit->RemoteIP = remoteIp;
    // Without a lookup, AdapterIP keeps whatever it held before.
    if (AdapterLookup)
        unit->AdapterIP = AdapterLookup(remoteIp);
    return unit;
}

UnitInfoClass* UnitConfigHandlerClass::FindOrCreateSerialUnit(const QString& mac) {
    UnitInfoClass* unit = FindUnit(mac);
    if (unit == nullptr) {
        if (UnitRecords.size() >= MAX_UNIT_RECORDS) {
            WriteLog(QStringLiteral("Unit list full. New unit refused. Mac: ") + mac);
            return nullptr;
        }
        UnitRecords.push_back(std::make_unique<UnitInfoClass>(mac));
        unit = UnitRecords.back().get();
        UnitByMac.insert(mac, unit);
        WriteLog(QStringLiteral("New UnitInfoClass created"));
    }
    // Set on existing records too, so a unit found earlier over the network becomes a serial unit
    // once it identifies itself on the port. RemoteIP and AdapterIP are left as they were.
    unit->SocketType = UnitInfoClass::SOCKET_SERIAL;
    return unit;
}

void UnitConfigHandlerClass::ClearUnits() {
    if (Sequence.Running) {
        // The unit being written is about to go; what it acknowledged so far is all it got.
        WriteLog(QStringLiteral("SendKeyChanges(): ") + Sequence.ProgressText());
        // Reset without keyChangesFinished.
        Sequence = KeyChangeSequence{};
    }
    // With no list being parsed, the next page request starts its list afresh.
    ParsingListKey = 0;
    // Emitted while the records still exist, so receivers can drop their pointers before the
    // records are destroyed.
    Q_EMIT unitsCleared();
    // KeyChangeAcknowledged compares this counter before and after a signal to learn whether
    // records were destroyed meanwhile.
    ++Generation;
    Current = nullptr;
    CurrentInputRecord = nullptr;
    CurrentInputOwner = nullptr;
    UnitByMac.clear();
    // The vector owns the records, so clearing it destroys them. The hash was emptied first.
    UnitRecords.clear();
}

void UnitConfigHandlerClass::SetCurrentUnit(UnitInfoClass* unit, const QString& password) {
    // The unit is not checked against the records; nullptr is accepted. The password is replaced
    // either way.
    Current = unit;
    Password = password;
}

void UnitConfigHandlerClass::ClearCurrentUnit() {
    // The password stays for the next unit opened.
    Current = nullptr;
}

bool UnitConfigHandlerClass::IsCurrent(const UnitInfoClass* unit) const {
    // Compared by MAC, not by pointer: two records with one MAC would both count as current.
    return Current != nullptr && unit != nullptr && Current->Mac == unit->Mac;
}

void UnitConfigHandlerClass::SetCurrentInput(UnitInfoClass* unit, InputObjectClass* input) {
    // The owner is kept only together with an input, so passing nullptr clears both.
    CurrentInputOwner = input != nullptr ? unit : nullptr;
    CurrentInputRecord = input;
}

// ---- requests --------------------------------------------------------------------------------

bool UnitConfigHandlerClass::RequestKeys(const QByteArray& entries, quint8 packetType) {
    if (Current == nullptr) {
        WriteLog(QStringLiteral("RequestKeys(): no unit open. Not sent."));
        return false;
    }
    // An empty packet means it could not be built.
    const QByteArray packet =
        EnvelopeBuilder.BuildPacket(Current->Mac, packetType, Password, entries, REQUEST_BUFFER_SIZE);
    if (packet.isEmpty()) {
        WriteLog(QStringLiteral("Error Requesting KeyInfo"));
        return false;
    }
    return SendToCurrentUnit(packet);
}

bool UnitConfigHandlerClass::SendToCurrentUnit(const QByteArray& packet) {
    // Units reached over TCP get their requests on that connection; everything else is broadcast
    // and the unit picks out the packets that carry its MAC.
    const quint8 carrier = Current->SocketType == UnitInfoClass::SOCKET_TCP ? UnitInfoClass::SOCKET_TCP
                                                                            : UnitInfoClass::SOCKET_UDP;
    // The remote IP goes along even for a UDP broadcast.
    Q_EMIT sendPacket(packet, carrier, Current->RemoteIP);
    return true;
}

bool UnitConfigHandlerClass::RefuseSerial() {
    // Until the serial device protocol is installed nothing reaches a device on a serial port;
    // saying so keeps a window or a script from taking the request as done.
    const QString text = QStringLiteral("Not sent: serial device");
    WriteLog(text);
    Q_EMIT requestNotSent(text);
    // Returning false lets callers chain it after a hook with ||.
    return false;
}

bool UnitConfigHandlerClass::RequestKeyGroup(quint16 group) {
    WriteLog(QStringLiteral("RequestKeyGroup(): 0x") +
             QStringLiteral("%1").arg(group, 4, 16, QLatin1Char('0')).toUpper());
    if (Current != nullptr && Current->SocketType == UnitInfoClass::SOCKET_SERIAL)
        return InstalledHooks->SerialRequestKeyGroup(group) || RefuseSerial();
    if (RequestKeys(ConfigEnvelopeClass::KeyEntry(group), CONFIG_READ))
        return true;
    WriteLog(QStringLiteral("Error Requesting keygroups"));
    return false;
}

bool UnitConfigHandlerClass::RequestInput(const QString& address) {
    WriteLog(QStringLiteral("RequestInput(): ") + address);
    if (RequestKeys(KeyChangeEncoder::InputSelectorEntry(address), CONFIG_READ))
        return true;
    WriteLog(QStringLiteral("Error Requesting inputs"));
    return false;
}

bool UnitConfigHandlerClass::RequestShortKey(quint16 key, quint16 position) {
    WriteLog(QStringLiteral("RequestShortKey(). Key: ") + QString::number(key) + QStringLiteral(". Var: ") +
             QString::number(position));
    // A request made while a page of the same list is parsed continues that list, and the list's
    // guard decides whether it may go on; any other request starts the list.
    ListPagingGuard& guard = PagingGuards[key];
    // ParsingListKey is nonzero only between ListPageArrived and ListPageParsed. So only a request
    // made while a page is being parsed is a continuation.
    if (key == ParsingListKey) {
        // Late pages of a list already stopped ask again; they were answered once.
        if (guard.IsStopped())
            return false;
        // An empty reason lets the next page go.
        const QString reason = guard.CheckNext(position);
        if (!reason.isEmpty()) {
            WriteLog(QStringLiteral("List stopped. Key: ") + QString::number(key) + QStringLiteral(". ") +
                     reason);
            Q_EMIT listStopped(Current, key, reason);
            return false;
        }
    } else {
        // Any request made outside page parsing restarts the guard at the given position.
        guard.Start(position);
    }
    // The first page rebuilds the list from scratch; later pages only add to it.
    if (position == 0 && Current != nullptr) {
        if (key == KeyIds::KEY_IEEE_UNITS_PAGE)
            Current->ClearDevices();
        else if (key == KeyIds::KEY_ZONES_PAGE)
            Current->ClearZones();
    }
    if (RequestKeys(ConfigEnvelopeClass::KeyEntry(key, ShortValue(position)), CONFIG_READ)) {
        // Counted only for requests that were sent. The parser compares the count across a page to
        // learn whether that page asked for the next one.
        ++PageRequests;
        return true;
    }
    WriteLog(QStringLiteral("Error Requesting Short Key"));
    return false;
}

bool UnitConfigHandlerClass::RequestKeyString(quint16 key, const QString& text) {
    WriteLog(QStringLiteral("RequestKeyString(). Key: ") + QString::number(key) + QStringLiteral(". Data: ") +
             text);
    // An empty entry means the key and text gave no entry, and nothing is sent.
    const QByteArray entry = ConfigEnvelopeClass::KeyEntry(key, TextToLowBytes(text));
    if (!entry.isEmpty() && RequestKeys(entry, CONFIG_READ))
        return true;
    WriteLog(QStringLiteral("Error RequestKeyString"));
    return false;
}

bool UnitConfigHandlerClass::PostKeyString(quint16 key, const QString& text) {
    WriteLog(QStringLiteral("PostKeyString(). Key: ") + QString::number(key) + QStringLiteral(". Data: ") +
             text);
    const QByteArray entry = ConfigEnvelopeClass::KeyEntry(key, TextToLowBytes(text));
    if (!entry.isEmpty() && RequestKeys(entry, CONFIG_WRITE))
        return true;
    WriteLog(QStringLiteral("Error PostKeyString"));
    return false;
}

bool UnitConfigHandlerClass::PostCommand(quint16 code) {
    WriteLog(QStringLiteral("PostCommand(). Key: ") + QString::number(code));
    if (Current != nullptr && Current->SocketType == UnitInfoClass::SOCKET_SERIAL)
        return InstalledHooks->SerialPostCommand(code) || RefuseSerial();
    QByteArray entries;
    // Example: this code sends a packet whose entries are empty. Any other code sends a one-entry
    // packet with the code as its key.
    if (code == KeyIds::COMMAND_CONTACT_ID_DEFAULTS) {
        // Not a unit command: the defaults go into the editors, and the user sends them with
        // "Send New Settings". The packet below then carries only the password.
        if (Current != nullptr)
            Q_EMIT editorTextsRequested(ContactIdDefaults(*Current));
    } else {
        entries = ConfigEnvelopeClass::KeyEntry(code);
    }
    if (RequestKeys(entries, CONFIG_WRITE))
        return true;
    WriteLog(QStringLiteral("Error PostCommand"));
    return false;
}

// Trace: a unit holding keys 0x1200 and 0x1202, both in the Contact ID range, gets the table text
// for 0x1200 and EMPTY_CONTACT_ID for 0x1202, which has no table entry. Keys the unit lacks get no
// text.
QList<KeyEditorText> UnitConfigHandlerClass::ContactIdDefaults(const UnitInfoClass& unit) {
    QList<KeyEditorText> texts;
    for (quint16 key = KeyIds::KEY_CONTACT_ID_CODES_FIRST; key <= KeyIds::KEY_CONTACT_ID_CODES_LAST; ++key) {
        if (unit.FindKey(key) == nullptr)
            continue;
        QString text = QString::fromLatin1(EMPTY_CONTACT_ID);
        // There is no break. The table lists each key once, so at most one entry matches.
        for (const ContactIdDefault& entry : CONTACT_ID_DEFAULTS)
            if (entry.Key == key)
                text = QString::fromLatin1(entry.Text);
        texts.append({key, text});
    }
    // The two offsets follow the code texts, each only when the unit has that key.
    if (unit.FindKey(KeyIds::KEY_CONTACT_ID_EVENT_OFFSET) != nullptr)
        texts.append({KeyIds::KEY_CONTACT_ID_EVENT_OFFSET, QStringLiteral("8")});
    if (unit.FindKey(KeyIds::KEY_CONTACT_ID_ADDRESS_OFFSET) != nullptr)
        texts.append({KeyIds::KEY_CONTACT_ID_ADDRESS_OFFSET, QStringLiteral("11")});
    return texts;
}

bool UnitConfigHandlerClass::SendDiscovery(const QString& password, quint8 socketType) {
    const QByteArray packet = EnvelopeBuilder.BuildDiscoveryRequest(password);
    // When no packet was built, nothing is emitted and the units are not told.
    if (packet.isEmpty())
        return false;
    // An empty remote IP addresses no single unit.
    Q_EMIT sendPacket(packet, socketType, QString());
    return true;
}

bool UnitConfigHandlerClass::ScanForUnits(const QString& password, quint8 socketType) {
    DebugLog& log = DebugLog::instance();
    // Only a countdown already below START_COUNTDOWN is dropped to 0; one at START_COUNTDOWN or
    // above is left as it is.
    if (log.countdown() < DebugLog::START_COUNTDOWN)
        log.setCountdown(0);
    // Clearing comes before sending, so every reply to the discovery builds a fresh record.
    ClearUnits();
    return SendDiscovery(password, socketType);
}

// ---- paged lists -----------------------------------------------------------------------------

bool UnitConfigHandlerClass::IsListKey(quint16 key) {
    return key == KeyIds::KEY_EVENT_LOG_PAGE || key == KeyIds::KEY_DEBUG_LOG_CHUNK ||
           key == KeyIds::KEY_ARP_TABLE_PAGE || key == KeyIds::KEY_IEEE_UNITS_PAGE ||
           key == KeyIds::KEY_ZONES_PAGE;
}

void UnitConfigHandlerClass::ListPageArrived(quint16 key, qsizetype bytes) {
    // Marks a list page as being parsed, so a RequestShortKey call made from the parser counts as
    // continuing this list.
    ParsingListKey = key;
    PagingGuards[key].PageArrived(bytes);
}

void UnitConfigHandlerClass::ListPageParsed(UnitInfoClass& unit, quint16 key, bool nextRequested) {
    // Reset before listPage is emitted, so a page request from a listPage receiver starts the list
    // anew.
    ParsingListKey = 0;
    // The guard is finished only when the list ended; otherwise it stays armed for the next page.
    if (!nextRequested)
        PagingGuards[key].Finish();
    Q_EMIT listPage(&unit, key, nextRequested);
}

// ---- receiving -------------------------------------------------------------------------------

void UnitConfigHandlerClass::ParseConfig(const QByteArray& packet, const QString& senderIp, int socketType) {
    Parser->ParseConfig(packet, senderIp, socketType);
}

// ---- hooks -----------------------------------------------------------------------------------

void UnitConfigHandlerClass::SetHooks(UnitConfigHooks* hooks) {
    // nullptr goes back to the shared no-op hooks, so InstalledHooks is never null.
    InstalledHooks = hooks != nullptr ? hooks : &NoHooks();
}

bool UnitConfigHandlerClass::BackupRunning() const {
    return InstalledHooks->BackupRunning();
}

int UnitConfigHandlerClass::CheckBackupList(int id) {
    // Gives 0 while no backup is running, without asking the hooks.
    return InstalledHooks->BackupRunning() ? InstalledHooks->CheckBackupList(id) : 0;
}

void UnitConfigHandlerClass::RequestNextBackupItem() {
    if (InstalledHooks->BackupRunning())
        InstalledHooks->RequestNextBackupItem();
}

bool UnitConfigHandlerClass::RestoreRunning() const {
    return InstalledHooks->RestoreRunning();
}

void UnitConfigHandlerClass::PurgeRestoreItems() {
    if (InstalledHooks->RestoreRunning())
        InstalledHooks->PurgeRestoreItems();
}

void UnitConfigHandlerClass::TimerTick() {
    // Runs in this order every second: firmware timeout, restore countdown, key-change
    // acknowledgement timeout, radio.
    InstalledHooks->FirmwareTimeoutTick();
    InstalledHooks->RestoreCountdownTick();
    KeyChangeTick();
    RadioPayloads->Tick();
}
