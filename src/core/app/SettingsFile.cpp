#include "core/app/SettingsFile.h"

#include "core/app/FindString.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <climits>

namespace {

constexpr int NOT_READ = 65535;
constexpr int MAX_HOST_LENGTH = 253;
const QString REMOTE_HOST_TAG = QStringLiteral("REMOTEHOST=");

// Reads "TAG=%d" at the 1-based position like sscanf would: optional spaces, an optional sign and
// at least one digit. Anything else leaves the preset value.
int ReadTaggedNumber(const QString& text, int position, const QString& tag) {
    qsizetype at = position - 1 + tag.size();
    while (at < text.size() && (text[at] == QLatin1Char(' ') || text[at] == QLatin1Char('\t')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    qint64 value = 0;
    bool anyDigit = false;
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128) {
        anyDigit = true;
        value = value * 10 + (text[at].unicode() - '0');
        if (value > INT_MAX)
            return NOT_READ; // out of range: treat as unreadable rather than wrap
        ++at;
    }
    if (!anyDigit)
        return NOT_READ;
    return static_cast<int>(negative ? -value : value);
}

bool ReadSetting(const QString& text, const QString& tag, int& setting) {
    const int position = FindString(text, tag, 0, 0);
    if (position == 0)
        return false;
    const int value = ReadTaggedNumber(text, position, tag);
    if (value == NOT_READ)
        return false;
    setting = value;
    return true;
}

} // namespace

bool SettingsFile::IsRemoteHostText(const QString& host) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    return !host.isEmpty() && host.size() <= MAX_HOST_LENGTH && allowed.match(host).hasMatch();
}

bool SettingsFile::ParseInto(const QByteArray& content, SettingsValues& values) {
    const QString text = QString::fromLatin1(content);
    const bool comPort = ReadSetting(text, QStringLiteral("COMPORT="), values.ComPort);
    const bool windowSize = ReadSetting(text, QStringLiteral("WINDOWSIZE="), values.WindowSize);
    // Only the languages there are: a value from a later program must not pick a label column
    // that does not exist.
    int language = values.Language;
    const bool languageRead = ReadSetting(text, QStringLiteral("LANGUAGE="), language) &&
                              (language == LANGUAGE_ENGLISH || language == LANGUAGE_SWEDISH);
    if (languageRead)
        values.Language = language;
    QStringList hosts;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        if (!line.startsWith(REMOTE_HOST_TAG))
            continue;
        const QString host = line.mid(REMOTE_HOST_TAG.size()).trimmed();
        if (IsRemoteHostText(host) && !hosts.contains(host) && hosts.size() < MAX_REMOTE_HOSTS)
            hosts.append(host);
    }
    if (!hosts.isEmpty())
        values.RemoteHosts = hosts;
    int allAdapters = 0;
    if (ReadSetting(text, QStringLiteral("ALLADAPTERS="), allAdapters))
        values.AllAdapters = allAdapters == 1;
    return comPort || windowSize || languageRead;
}

QByteArray SettingsFile::Format(const SettingsValues& values) {
    QByteArray content = "COMPORT=" + QByteArray::number(values.ComPort) +
                         "\r\nWINDOWSIZE=" + QByteArray::number(values.WindowSize) +
                         "\r\nLANGUAGE=" + QByteArray::number(values.Language) + "\r\n";
    int written = 0;
    for (const QString& host : values.RemoteHosts) {
        if (written == MAX_REMOTE_HOSTS)
            break;
        if (!IsRemoteHostText(host))
            continue;
        content += REMOTE_HOST_TAG.toLatin1() + host.toLatin1() + "\r\n";
        ++written;
    }
    if (values.AllAdapters)
        content += "ALLADAPTERS=1\r\n";
    return content;
}

bool SettingsFile::Load(const QString& path, SettingsValues& values) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    ParseInto(content, values);
    return true;
}

bool SettingsFile::Save(const QString& path, const SettingsValues& values) {
    // Written beside the old file and renamed over it only when complete: a crash or a full disk
    // in between leaves the previous settings, never a truncated file that has lost both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray content = Format(values);
    // The bytes sit in the device's buffer until flushed, and commit() does not report a flush
    // that failed: flush first and check it. Without a commit the destructor throws the
    // half-written copy away.
    return file.write(content) == content.size() && file.flush() && file.commit();
}
