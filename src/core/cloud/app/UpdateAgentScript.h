#pragma once

#include <QByteArray>
#include <QString>

// The hand-over script the update agent reads: six entries, Latin-1, lines ended by CR LF. The
// change log sits between braces on the third entry, so it is cleaned first: a "}" or a control
// character in it could end the entry early and smuggle in entries of its own.
namespace UpdateAgentScript {

QString CleanChangeLog(const QString& changeLog);

// The script's bytes: stops "processName", starts startFile, shows the change log, deletes itself
// and programFile.
QByteArray Build(const QString& processName, const QString& startFile, const QString& changeLog,
                 const QString& programFile);

} // namespace UpdateAgentScript
