/*
 * Backs up the open unit by working through a queue of item strings, each "id" or "id:argument".
 * StartBackup fills the queue from the product code and requests the first item. While the handler
 * parses a reply, CheckBackupList marks the awaited id as pending; OnReplyParsed then removes the
 * item, but only if the reply came from the unit with the saved MAC, and requests the next item.
 * TimeoutTick drops an unanswered item into Missing. When the queue empties, Complete writes the
 * settings file if one was asked for. Running() just means the queue is not empty, so End clearing
 * Items stops every other path.
 */
#include "core/backup/UnitBackupClass.h"

#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>

namespace {

struct ItemText {
    int Id;
    const char* Text;
};

// ProgressText scans this table in order; any id not listed here falls back to its bare number.
constexpr ItemText ITEM_TEXTS[] = {
    {KeyIds::GROUP_IP, "IP settings"},
    {KeyIds::GROUP_GPRS, "GPRS settings"},
    {KeyIds::GROUP_ALARM_SERVER, "server settings"},
    {KeyIds::GROUP_SYSTEM, "system settings"},
    {KeyIds::GROUP_INPUTS, "inputs"},
    {KeyIds::GROUP_SMS, "SMS settings"},
    {KeyIds::GROUP_LOGS, "log info"},
    {KeyIds::GROUP_CUSTOM, "custom settings"},
    {KeyIds::KEY_ZONES_PAGE, "Q7 zones"},
    {KeyIds::KEY_IEEE_UNITS_PAGE, "Q7 devices"},
};

// Product codes as stored in UnitInfoClass::ProductCode; they choose the input count and whether
// the zone and device lists are read.
constexpr int PRODUCT_GATEWAY = 3;
constexpr int PRODUCT_SMALL = 4;

// The number before the first colon: "150:001" gives 150, a text without a colon is read whole,
// and non-numeric text gives 0.
int ItemId(const QString& item) {
    return item.section(QLatin1Char(':'), 0, 0).toInt();
}

// Everything after the first colon: "150:001" gives "001", "4148:0" gives "0", and an item without
// a colon gives the empty text.
QString ItemArgument(const QString& item) {
    return item.section(QLatin1Char(':'), 1);
}

// Units name their inputs "1" where a backup asks for "001".
bool SameAddress(const QString& a, const QString& b) {
    bool okA = false;
    bool okB = false;
    const int numberA = a.toInt(&okA);
    const int numberB = b.toInt(&okB);
    // Equal texts always match, even non-numeric ones; a numeric match needs both to parse, so "1"
    // and "001" both give 1 and match.
    return a == b || (okA && okB && numberA == numberB);
}

} // namespace

UnitBackupClass::UnitBackupClass(UnitConfigHandlerClass& handler, QObject* parent)
    : QObject(parent), Handler(handler) {
    // OnReplyParsed acts only on a PendingId that CheckBackupList set while the same reply was
    // parsed.
    connect(&handler, &UnitConfigHandlerClass::unitListChanged, this, &UnitBackupClass::OnReplyParsed);
    // A cleared list may have removed the unit record being filled, so a running backup stops here
    // rather than waiting on timeouts.
    connect(&handler, &UnitConfigHandlerClass::unitsCleared, this, [this] {
        if (Running())
            Cancel(QStringLiteral("the unit list was cleared (a new scan or connection)"));
    });
}

QStringList UnitBackupClass::BackupItems(int productNumber) {
    QStringList items;
    for (const quint16 group :
         {KeyIds::GROUP_IP, KeyIds::GROUP_GPRS, KeyIds::GROUP_ALARM_SERVER, KeyIds::GROUP_SYSTEM,
          KeyIds::GROUP_INPUTS, KeyIds::GROUP_SMS, KeyIds::GROUP_LOGS, KeyIds::GROUP_CUSTOM})
        items.append(QString::number(group));
    // For example, product 4 gets "150:001" and "150:002", product 3 gets three inputs, and every
    // other code gets eight.
    const int inputs = productNumber == PRODUCT_GATEWAY ? 3 : productNumber == PRODUCT_SMALL ? 2 : 8;
    for (int n = 1; n <= inputs; ++n)
        items.append(QStringLiteral("150:00") + QString::number(n));
    if (productNumber == PRODUCT_GATEWAY) {
        items.append(QString::number(KeyIds::KEY_ZONES_PAGE) + QStringLiteral(":0"));
        items.append(QString::number(KeyIds::KEY_IEEE_UNITS_PAGE) + QStringLiteral(":0"));
    }
    return items;
}

QString UnitBackupClass::ProgressText(const QString& item) {
    const int id = ItemId(item);
    if (id == KeyIds::KEY_INPUT_ADDRESS)
        return QStringLiteral("input ") + ItemArgument(item);
    for (const ItemText& text : ITEM_TEXTS)
        if (text.Id == id)
            return QLatin1String(text.Text);
    // Unknown id: the text before the colon, so the argument is left out.
    return item.section(QLatin1Char(':'), 0, 0);
}

bool UnitBackupClass::StartBackup(bool writeFile, const QString& outPath, QString* reason) {
    UnitInfoClass* unit = Handler.CurrentUnit();
    auto refuse = [&](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (Running())
        return refuse(QStringLiteral("A backup of %1 is still running.").arg(Mac));
    if (unit == nullptr)
        return refuse(QStringLiteral("No unit is open."));
    if (unit->SocketType == UnitInfoClass::SOCKET_SERIAL)
        return refuse(QStringLiteral("Settings of a serial device cannot be backed up."));

    // A big-endian code from the first two hardware-info bytes: bytes 1 and 3 give 259. Without
    // that key, or with fewer bytes, the stored ProductCode is kept.
    const KeyObjectClass* hardware = unit->FindKey(KeyIds::KEY_HARDWARE_INFO);
    if (hardware != nullptr && hardware->HasBytes(2))
        unit->ProductCode = hardware->ByteAt(0) * 256 + hardware->ByteAt(1);
    WriteLog(QStringLiteral("Backup: Init download list. Product Type: ") +
             QString::number(unit->ProductCode));
    Mac = unit->Mac;
    WriteFile = writeFile;
    OutPath = outPath;
    SavedPath.clear();
    Missing.clear();
    // Clears a pending id left by an earlier run, so it cannot complete an item of this run.
    PendingId = -1;
    InFlight = false;
    // BackupItems always returns at least the eight group items, so Running() is true from here,
    // which RequestNextBackupItem needs.
    Items = BackupItems(unit->ProductCode);
    Q_EMIT progressLine(QStringLiteral("Backup start!"));
    RequestNextBackupItem();
    return true;
}

void UnitBackupClass::Cancel(const QString& why) {
    if (!Running())
        return;
    WriteLog(QStringLiteral("Backup cancelled: ") + why);
    Items.clear();
    End(false, QStringLiteral("Backup cancelled: ") + why, QString());
}

int UnitBackupClass::CheckBackupList(int id) {
    if (!Running() || !InFlight)
        return 0;
    // Called for every key of every reply: the item's id is read once per item, and the log line
    // is only put together when the log keeps it.
    const QString& item = Items.first();
    if (DebugLog::instance().writing())
        WriteLog(QStringLiteral("Backup: CheckBackupList: ") + item + QStringLiteral(". Delimited: ") +
                 QString::number(FirstItemId) + QStringLiteral(". Key: ") + QString::number(id));
    if (FirstItemId != id)
        return 0;
    // An input's keys complete only the item of that input.
    if (id == KeyIds::KEY_INPUT_ADDRESS) {
        // The handler's current input must be the one this item names, so a reply for input 002
        // does not complete "150:001".
        const InputObjectClass* input = Handler.CurrentInput();
        if (input == nullptr || !SameAddress(input->Address, ItemArgument(item)))
            return 0;
    }
    PendingId = id;
    return 1;
}

void UnitBackupClass::OnReplyParsed(UnitInfoClass* unit) {
    // PendingId is consumed by every parsed reply, even a rejected one, so a second copy of an
    // answer finds -1 and leaves the list alone.
    const int pending = PendingId;
    PendingId = -1;
    if (!Running() || pending < 0 || unit == nullptr || unit->Mac != Mac)
        return;
    // A pending id from before the current item was requested does not complete it.
    if (FirstItemId != pending)
        return;
    WriteLog(QStringLiteral("Backup: remove item 0: ") + Items.first());
    Items.removeFirst();
    InFlight = false;
    if (Items.isEmpty())
        Complete();
    else
        RequestNextBackupItem();
}

void UnitBackupClass::TimeoutTick() {
    // One count per call: with Countdown at 20, calls 1 to 19 bring it to 1 and the 20th call
    // drops the item.
    if (!Running() || !InFlight || --Countdown > 0)
        return;
    WriteLog(QStringLiteral("Backup: Timeout. remove item 0: ") + Items.first());
    // The progress label, not the raw item, goes into the "no answer for" message.
    Missing.append(ProgressText(Items.first()));
    Items.removeFirst();
    InFlight = false;
    if (Items.isEmpty())
        Complete();
    else
        RequestNextBackupItem();
}

void UnitBackupClass::RequestNextBackupItem() {
    if (!Running() || InFlight)
        return;
    // The unit must still be the one open: requests go to the current unit.
    UnitInfoClass* unit = Handler.CurrentUnit();
    // Requests always go to the current unit, so a different open unit would receive them.
    if (unit == nullptr || unit->Mac != Mac) {
        Cancel(QStringLiteral("the unit %1 is no longer open").arg(Mac));
        return;
    }
    const QString item = Items.first();
    FirstItemId = ItemId(item);
    WriteLog(QStringLiteral("Backup: RequestNextBackupItem: ") + item);
    Q_EMIT progressLine(QStringLiteral("Downloading ") + ProgressText(item) + QStringLiteral("..."));
    // Set before sending, so a request that could not be sent still times out and lands in Missing
    // instead of stalling the queue.
    InFlight = true;
    Countdown = ITEM_TIMEOUT_SECONDS;
    if (!SendItem(item))
        WriteLog(QStringLiteral("Backup: request not sent: ") + item);
}

bool UnitBackupClass::SendItem(const QString& item) {
    const int id = ItemId(item);
    if (id == KeyIds::KEY_INPUT_ADDRESS)
        return Handler.RequestInput(ItemArgument(item));
    // The argument is the page number: "4131:0" asks for page 0.
    if (id == KeyIds::KEY_ZONES_PAGE || id == KeyIds::KEY_IEEE_UNITS_PAGE)
        return Handler.RequestShortKey(static_cast<quint16>(id),
                                       static_cast<quint16>(ItemArgument(item).toInt()));
    return Handler.RequestKeyGroup(static_cast<quint16>(id));
}

void UnitBackupClass::Complete() {
    const QString missing = Missing.join(QStringLiteral(", "));
    const bool complete = Missing.isEmpty();
    // The preview only needs the answers in the unit record, so no file is written.
    if (!WriteFile) {
        End(complete,
            complete ? QStringLiteral("Backup done!")
                     : QStringLiteral("Backup incomplete: no answer for ") + missing,
            QString());
        return;
    }
    // Looked up by the saved MAC rather than taken as the current unit.
    UnitInfoClass* unit = Handler.FindUnit(Mac);
    if (unit == nullptr) {
        End(false, QStringLiteral("Backup failed: the unit %1 is gone").arg(Mac), QString());
        return;
    }
    WriteLog(QStringLiteral("Creating DB-file for: ") + Mac);
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder =
        MainClass::Instance() != nullptr ? MainClass::Instance()->WorkFolder() : QDir::currentPath();
    const QString path = OutPath.isEmpty() ? SettingsFileClass::FreeFileName(folder, Mac, now) : OutPath;
    QString reason;
    // The built document is a temporary unique_ptr, so it lives until Print has returned and is
    // freed afterwards.
    const QByteArray text = SettingsFileClass::Print(SettingsFileClass::Build(*unit, now).get());
    // An empty print counts as a failure without calling Write.
    if (text.isEmpty() || !SettingsFileClass::Write(path, text, reason)) {
        WriteLog(QStringLiteral("Backup: file not written: ") + reason);
        End(false, QStringLiteral("Backup failed: ") + reason, QString());
        return;
    }
    WriteLog(complete ? QStringLiteral("Backup complete") : QStringLiteral("Backup incomplete: ") + missing);
    SavedPath = path;
    // The file is written even when items went unanswered; complete reports only whether every
    // item was answered.
    End(complete,
        complete ? QStringLiteral("Backup done!")
                 : QStringLiteral("Backup incomplete: no answer for ") + missing,
        path);
}

void UnitBackupClass::End(bool complete, const QString& message, const QString& path) {
    // The list is cleared before finished is emitted, so Running() is already false in its
    // handlers and a new backup can start from them.
    Items.clear();
    InFlight = false;
    PendingId = -1;
    Q_EMIT progressLine(message);
    Q_EMIT finished(complete, message, path);
}
