/*
 * Blocks the command-line flow on long unit jobs by running a local Qt event loop that a timer
 * re-checks every WAKE_MS. The loop ends when a caller-given condition holds or the session fails.
 * RunBackup builds on it: it routes the backup job's progress and finished signals into locals,
 * starts the job, waits for the finished flag, and cancels the job if the wait ended without it.
 * Progress flushes each stderr line so it shows while the job runs.
 */
#include "cli/CliJobWaits.h"

#include "cli/CliSession.h"
#include "core/backup/UnitBackupClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace CliJobWaits {

bool RunUntil(CliSession& session, const std::function<bool()>& done) {
    // Checked before entering the loop, so a condition that already holds, or a session that
    // already failed, returns without waiting for a timer tick.
    if (done())
        return true;
    if (session.Failed())
        return false;
    QEventLoop loop;
    QTimer wake;
    QObject::connect(&wake, &QTimer::timeout, &loop, [&] {
        if (done() || session.Failed())
            loop.quit();
    });
    wake.start(CliSession::WAKE_MS);
    loop.exec();
    // Checked again after the loop, so a failure that arrives together with completion still
    // yields false.
    return done() && !session.Failed();
}

void Progress(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

BackupOutcome RunBackup(CliSession& session, bool writeFile, const QString& outPath, bool quiet) {
    UnitBackupClass& backup = UnitJobsClass::Of(session.Handler()).Backup();
    BackupOutcome outcome;
    bool ended = false;
    // Receiver for both connections: it is destroyed on return, which disconnects the lambdas that
    // capture this function's locals by reference.
    QObject context;
    if (!quiet)
        QObject::connect(&backup, &UnitBackupClass::progressLine, &context,
                         [](const QString& line) { Progress(line); });
    QObject::connect(&backup, &UnitBackupClass::finished, &context,
                     [&](bool complete, const QString& message, const QString& path) {
                         ended = true;
                         outcome.Complete = complete;
                         outcome.Message = message;
                         outcome.Path = path;
                     });
    QString reason;
    if (!backup.StartBackup(writeFile, outPath, &reason)) {
        outcome.Message = reason;
        return outcome;
    }
    // The job is cancelled only when no finished signal came, so the interrupted job stops sending
    // and the outcome says why.
    if (!RunUntil(session, [&ended] { return ended; }) && !ended) {
        backup.Cancel(QStringLiteral("interrupted"));
        outcome.Message = QStringLiteral("Backup cancelled: interrupted");
    }
    return outcome;
}

} // namespace CliJobWaits
