#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CliSession;

// Waiting for the long jobs (firmware, backup, restore). They keep their own 20-second steps on
// the config handler's timer, so these waits apply no timeout of their own: they end when the job
// reports its end, or when the run is interrupted (Ctrl+C), which the caller then passes on to the
// job so nothing more is sent.
namespace CliJobWaits {

// Runs the event loop until done() holds (true) or the session failed or was interrupted (false).
bool RunUntil(CliSession& session, const std::function<bool()>& done);

// A line on stderr as the job goes on.
void Progress(const QString& line);

struct BackupOutcome {
    bool Complete = false;
    QString Message;
    QString Path; // the file written; empty when none was
};

// A backup of the session's open unit; writeFile false only reads the unit. Progress lines go to
// stderr unless quiet.
BackupOutcome RunBackup(CliSession& session, bool writeFile, const QString& outPath, bool quiet = false);

} // namespace CliJobWaits
