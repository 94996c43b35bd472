#pragma once

#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/KeyChangeEncoder.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class UnitConfigHandlerClass;
class UnitInfoClass;

// One action for many units: what the main window's "… selected" items and the command line's
// several MACs (or --all) ask for. The job is checked once, before any unit is touched.
struct BulkJob {
    enum class Kind { Backup, SetKeys, Command, Firmware };
    Kind Action = Kind::Backup;
    QString Password;
    // Backup, and the backup before a firmware upload: the folder of the settings files (empty:
    // the work folder).
    QString OutFolder;
    // SetKeys: the values, one packet's worth, for keys of the settings menus (no input keys).
    QList<KeyChange> Changes;
    // Command: the command codes, sent in this order, and the name the results show.
    QList<quint16> Codes;
    QString CommandName;
    // Firmware: the file's bytes, checked against each unit's product on its turn.
    QByteArray FirmwareBytes;
    bool RadioFirmware = false;
    bool BackupFirst = true;
    // Only the windows' hidden debug mode lifts the product check.
    bool SkipProductCheck = false;

    // "Back up", "Set keys", the command's name, "Update firmware".
    QString Title() const;
};

struct BulkUnitResult {
    enum class State { Waiting, Running, Done, Failed, Skipped, Cancelled };
    QString Mac;
    QString Ip;
    QString Product;
    State Status = State::Waiting;
    QString Progress; // the latest step, while it runs
    QString Outcome;  // what happened, once it ended
    QString File;     // the settings file a backup wrote

    // "Waiting", "Running", "Done", "Failed", "Skipped", "Cancelled".
    static QString StateText(State state);
    bool Ended() const { return Status != State::Waiting && Status != State::Running; }
};

// Runs a job on a list of units, one unit after the other.
//
// The config handler talks to one unit at a time: backups, firmware uploads and the pacing of key
// changes all follow its current unit, and the replies that drive them are told apart by that
// unit alone. So the runner makes each unit the current unit in turn and runs the job to its end
// before the next one starts; a unit that stays silent costs only its own time-out (the jobs' own
// 20-second steps, or the answer time-out given here), is marked failed, and the rest go on. The
// handler's current unit is handed back as it was found when the run ends.
class BulkJobRunner : public QObject {
    Q_OBJECT
public:
    // A menu may come back in several packets with nothing marking the last: it is complete once
    // the unit has been quiet this long after a reply.
    static constexpr int SETTLE_MS = 250;
    static constexpr int DEFAULT_ANSWER_TIMEOUT_MS = 3000;

    explicit BulkJobRunner(UnitConfigHandlerClass& handler, QObject* parent = nullptr);
    ~BulkJobRunner() override;

    // The job's own check, made once for every unit: the values convert, the command has codes,
    // the firmware file has a sound size and a product. False with the reason.
    static bool CheckJob(const BulkJob& job, QString* reason);

    // Starts the job on the units with these MACs (in this order). False with the reason, and
    // nothing sent, when the job does not pass its check, another job runs, or there is no MAC.
    bool Start(const BulkJob& job, const QStringList& macs, QString* reason = nullptr);
    // Stops the unit in progress at once (no packet more) and marks the units not reached.
    void Cancel();

    bool Running() const { return Active; }
    const QList<BulkUnitResult>& Results() const { return Rows; }
    const BulkJob& Job() const { return Work; }
    int CountOf(BulkUnitResult::State state) const;
    // How long a set or a command waits for the unit's answer to each request.
    void SetAnswerTimeoutMs(int ms) { AnswerTimeoutMs = ms; }

    // The results as a semicolon-separated file: a caption line, then one line per unit.
    static QString CsvText(const QList<BulkUnitResult>& results);
    static bool SaveCsv(const QString& path, const QList<BulkUnitResult>& results, QString* error);

Q_SIGNALS:
    // The row of the unit changed (it started, made progress or ended).
    void unitChanged(int index);
    void finished();

private:
    enum class Phase { Idle, ReadingMenus, Writing, Commanding, BackingUp, Uploading };

    void StartNextUnit();
    // StartNextUnit from the event loop, for this run and this unit only.
    void QueueNextUnit();
    void RunUnit(UnitInfoClass& unit);
    void EndUnit(BulkUnitResult::State state, const QString& outcome);
    void SetProgress(const QString& text);
    void Finish();

    void StartBackup(bool beforeFirmware);
    void ReadNextMenu();
    void SendChanges();
    void StartUpload();

    void OnReply(UnitInfoClass* unit);
    void OnWriteAcknowledged(UnitInfoClass* unit);
    void OnKeyChangesFinished(const QString& mac, int acknowledged, int total);
    void OnBackupFinished(bool complete, const QString& message, const QString& path);
    void OnUploadFinished(FirmwareUploadClass::State state, const QString& text);
    void OnAnswerTimeout();
    void OnUnitsCleared();
    bool IsTarget(const UnitInfoClass* unit) const;

    UnitConfigHandlerClass& Handler;
    BulkJob Work;
    QList<BulkUnitResult> Rows;
    int Index = -1;
    bool Active = false;
    quint64 RunNumber = 0;
    Phase Step = Phase::Idle;
    int AnswerTimeoutMs = DEFAULT_ANSWER_TIMEOUT_MS;
    QTimer AnswerTimer;
    QTimer SettleTimer;
    // SetKeys: menu group ids still to read, and whether the one asked for has answered.
    QList<quint16> Menus;
    bool MenuAnswered = false;
    bool Paced = false;
    int AcksAwaited = 0;
    FirmwareFileInfo Firmware;
    QString BackupPath;
    // The handler's current unit and password when the run started, given back at its end.
    QString PreviousMac;
    QString PreviousPassword;
    QList<QMetaObject::Connection> Links;
};
