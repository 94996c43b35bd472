#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

struct cJSON;
class UnitInfoClass;

// The settings (backup) file of a unit: formatted JSON, every value a JSON string, the root
// members in the order UnitMac, DeviceFirmware, FileSaved, Keys, Inputs, Zones, Devices, and
// NetworkLayout (the lines of the unit's radio map file) when the unit has one. Written
// UTF-8; read as UTF-8, or as Latin-1 when the bytes are not valid UTF-8 (files written in an
// 8-bit code page).
class SettingsFileClass {
public:
    struct JsonDeleter {
        void operator()(cJSON* json) const;
    };
    using Document = std::unique_ptr<cJSON, JsonDeleter>;

    // The document of everything the unit record holds.
    static Document Build(const UnitInfoClass& unit, const QDateTime& saved);
    static QByteArray Print(const cJSON* document);

    // "UnitSettings_" + MAC + "_" + "yyyyMMdd_hhmmss" + ".cfg" in the folder; when that name is
    // taken (two backups in one second), "_2", "_3", ... before ".cfg".
    static QString FreeFileName(const QString& folder, const QString& mac, const QDateTime& saved);
    // Writes through a temporary file renamed into place, so a failed write never leaves half a
    // file under the name. False with the reason.
    static bool Write(const QString& path, const QByteArray& text, QString& reason);

    // Parses the bytes of a settings file. nullptr (with the reason) for anything but a JSON
    // object. A UTF-8 byte-order mark is skipped.
    static Document Parse(const QByteArray& bytes, QString& reason);
    static Document Load(const QString& path, QString& reason);

    // A member by name: a string gives its text, a number its integer in decimal, anything else
    // (or no such member) the empty text.
    static QString Text(const cJSON* object, const char* name);
    static const cJSON* Array(const cJSON* object, const char* name);
    // The six MAC bytes of "UnitMac"; empty when it holds no MAC.
    static QByteArray UnitMacBytes(const cJSON* document);

    // Value texts of the file, shared with the restore preview.
    static QString KeyDataText(const UnitInfoClass& unit, int keyId, bool* heldAsBytes = nullptr);
};
