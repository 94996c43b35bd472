#pragma once

#include <QString>

// A file name that came from the cloud decides where a download lands, so it is never trusted as a
// path: only its last component counts, and names that would overwrite the program, the update
// agent or its script, or that are not names at all, are refused.
namespace DownloadFileName {

inline const QString AGENT_FILE = QStringLiteral("UpdateAgent");
inline const QString AGENT_SCRIPT = QStringLiteral("UpdateAgent.cfg");

// The name to save under, or an empty text when the name is refused.
QString Safe(const QString& name);

// The running program's file name, without its folder.
QString ProgramFileName();

} // namespace DownloadFileName
