/*
 * Builds the agent's hand-over text. Single-line values pass through OneLine, which drops every
 * control character. The change log passes through CleanChangeLog, and the whole text is encoded
 * as Latin-1.
 */
#include "core/cloud/app/UpdateAgentScript.h"

#include "core/cloud/app/DownloadFileName.h"

namespace UpdateAgentScript {

namespace {

// A value on one line: no line breaks, no control characters.
QString OneLine(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127)
            out.append(c);
    return out;
}

} // namespace

QString CleanChangeLog(const QString& changeLog) {
    QString text = changeLog;
    // Line ends are normalized to LF first, so "\r\n" becomes one break rather than two. Each
    // break is then written as CR LF, while "}" and other control characters are dropped.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('\n'))
            out.append(QStringLiteral("\r\n"));
        else if (c != QLatin1Char('}') && c.unicode() >= 32 && c.unicode() != 127)
            out.append(c);
    }
    return out;
}

QByteArray Build(const QString& processName, const QString& startFile, const QString& changeLog,
                 const QString& programFile) {
    const QString crlf = QStringLiteral("\r\n");
    const QString text =
        QStringLiteral("StopProcess=") + OneLine(processName) + crlf + QStringLiteral("StartFile=") +
        OneLine(startFile) + crlf + QStringLiteral("ShowReport={") + CleanChangeLog(changeLog) +
        QStringLiteral("}") + crlf + QStringLiteral("Delay=2000") + crlf + QStringLiteral("DeleteFile=") +
        DownloadFileName::AGENT_SCRIPT + crlf + QStringLiteral("DeleteFile=") + OneLine(programFile) + crlf;
    // Characters outside Latin-1 do not survive this conversion unchanged.
    return text.toLatin1();
}

} // namespace UpdateAgentScript
