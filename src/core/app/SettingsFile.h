#pragma once

#include <QString>
#include <QStringList>

// "Unitscope.cfg": CR LF lines "COMPORT=%d", "WINDOWSIZE=%d" and "LANGUAGE=%d" (0 English, 1 Swedish
// labels). A value that is missing or does not parse leaves the setting as it was. Readers look for
// each tag anywhere in the text, so a program that knows only the first two lines reads a file with
// the third unchanged, and a two-line file leaves the language at English.
//
// The hosts last reached with "Remote connect" follow as "REMOTEHOST=<host>" lines, the latest
// first; readers that do not know the tag pass over them in the same way.
//
// "ALLADAPTERS=1" follows when the "Local IP" box was left on "All adapters"; it is written only
// then, so a file without that choice stays as older programs write it.
struct SettingsValues {
    int ComPort = 0;
    int WindowSize = 0;
    int Language = 0;
    QStringList RemoteHosts = {};
    bool AllAdapters = false;
};

namespace SettingsFile {

inline const QString FILE_NAME = QStringLiteral("Unitscope.cfg");

inline constexpr int LANGUAGE_ENGLISH = 0;
inline constexpr int LANGUAGE_SWEDISH = 1;
inline constexpr int MAX_REMOTE_HOSTS = 10;

// Whether a text can stand in a "REMOTEHOST=" line: a host name or address (letters, digits, ".",
// "-", "_", ":"), at most 253 characters. Nothing else is written or read back, so no host can end
// its line early or read as another setting.
bool IsRemoteHostText(const QString& host);

// Applies what the text holds to the values; returns false when no key gave a value.
bool ParseInto(const QByteArray& content, SettingsValues& values);
QByteArray Format(const SettingsValues& values);

// Reads the file; false (values untouched) when it cannot be read.
bool Load(const QString& path, SettingsValues& values);
// Replaces the file whole: when writing fails, the previous file stays as it was.
bool Save(const QString& path, const SettingsValues& values);

} // namespace SettingsFile
