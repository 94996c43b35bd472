/*
 * Reduces a cloud-supplied name to a bare file name or refuses it. Only the part after the last
 * slash or backslash is kept. Empty names, "." and "..", names with control characters, and the
 * program's, the agent's and its script's names are refused. ProgramFileName gives the running
 * executable's name, with a fixed fallback.
 */
#include "core/cloud/app/DownloadFileName.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace DownloadFileName {

QString ProgramFileName() {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("unitscope") : QFileInfo(path).fileName();
}

QString Safe(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // "a/b\\c.bin" gives "c.bin", while "dir/" leaves an empty last part and is refused.
    const QString last = name.split(separators).constLast();
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral(".."))
        return {};
    for (const QChar c : last)
        if (c.unicode() < 32 || c.unicode() == 127)
            return {};
    // Compared without case: the same name may be written differently on the cloud's side.
    for (const QString& reserved : {ProgramFileName(), AGENT_FILE, AGENT_SCRIPT, QStringLiteral("unitscope"),
                                    QStringLiteral("unitscope-cli")})
        if (last.compare(reserved, Qt::CaseInsensitive) == 0)
            return {};
    return last;
}

} // namespace DownloadFileName
