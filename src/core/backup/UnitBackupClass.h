#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class UnitConfigHandlerClass;
class UnitInfoClass;

// "Backup Settings": reads every settings menu, input, zone and device of the current unit, one
// item at a time, and writes what the unit record then holds into a settings file.
//
// An item is complete only when the unit being backed up answers it; answers of other units, a
// second copy of an answer or the rest of an answer split over several packets leave the list
// alone. An item left unanswered for 20 seconds is dropped and named at the end ("Backup
// incomplete: no answer for ..."); the file is still written with what arrived.
class UnitBackupClass : public QObject {
    Q_OBJECT
public:
    static constexpr int ITEM_TIMEOUT_SECONDS = 20;

    explicit UnitBackupClass(UnitConfigHandlerClass& handler, QObject* parent = nullptr);

    // The items for a product: the eight menus, the inputs ("150:001" ...), and for product 3 the
    // zone list ("4148:0") and the device list ("4131:0").
    static QStringList BackupItems(int productNumber);
    // "IP settings", "input 001", "Q7 zones", ... (the id itself for an unknown one).
    static QString ProgressText(const QString& item);

    // Starts a backup of the current unit. writeFile false only reads the unit (the restore
    // preview); outPath names the file (empty: a fresh name in the work folder). False with the
    // reason when nothing was started.
    bool StartBackup(bool writeFile = true, const QString& outPath = QString(), QString* reason = nullptr);
    // Ends a running backup ("Backup cancelled: " + why); nothing is written.
    void Cancel(const QString& why);

    bool Running() const { return !Items.isEmpty(); }
    const QStringList& Remaining() const { return Items; }
    const QString& UnitMac() const { return Mac; }
    // Items dropped because the unit did not answer them.
    const QStringList& Unanswered() const { return Missing; }
    const QString& FilePath() const { return SavedPath; }

    // --- driven by the config handler ---
    // An entry (or a finished device or zone list) for the item id arrived in a reply; it counts
    // once the reply turns out to come from the unit being backed up.
    int CheckBackupList(int id);
    void TimeoutTick();

Q_SIGNALS:
    // Lines of "Backup progress": "Backup start!", "Downloading ...", "Backup done!".
    void progressLine(const QString& line);
    // The run ended. complete: every item answered and the file (if asked for) written. message
    // is what the window shows; filePath is empty when no file was written.
    void finished(bool complete, const QString& message, const QString& filePath);

private:
    void OnReplyParsed(UnitInfoClass* unit);
    void RequestNextBackupItem();
    bool SendItem(const QString& item);
    void Complete();
    void End(bool complete, const QString& message, const QString& path);

    UnitConfigHandlerClass& Handler;
    QStringList Items;
    QStringList Missing;
    QString Mac;
    QString OutPath;
    QString SavedPath;
    bool WriteFile = true;
    bool InFlight = false;
    int PendingId = -1;   // the id a reply being parsed completes
    int FirstItemId = -1; // the id of the item asked for (the first of the list)
    int Countdown = 0;
};
