/*
 * Turns a UnitInfoClass snapshot into a cJSON settings document and reads such documents back.
 * Build assembles the root fields and arrays of key, input, zone and device objects, plus
 * NetworkLayout when a layout exists. Print renders the document, FreeFileName picks an unused
 * path, and Write stores the text. Load reads a file and Parse strips a byte order mark, converts
 * the text to UTF-8 and requires a JSON object. Each scalar is stored as a JSON string, so readers
 * go through Text, which accepts strings or numbers and returns empty otherwise.
 */
#include "core/backup/SettingsFileClass.h"

#include "core/app/DebugLog.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/MacText.h"
#include "core/unit/FormatKeyValue.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cjson/cJSON.h>
#include <cmath>

namespace {

// cJSON takes and gives UTF-8.
void AddText(cJSON* object, const char* name, const QString& text) {
    // cJSON_CreateString copies the bytes, so the toUtf8 temporary may end after the call;
    // `object` owns the new node from then on.
    cJSON_AddItemToObject(object, name, cJSON_CreateString(text.toUtf8().constData()));
}

// 70000 is stored as "70000", not as a JSON number.
void AddNumber(cJSON* object, const char* name, qint64 number) {
    AddText(object, name, QString::number(number));
}

void AddTextPair(cJSON* object, const char* name, const QString& first, const QString& second) {
    cJSON* array = cJSON_CreateArray();
    cJSON_AddItemToArray(array, cJSON_CreateString(first.toUtf8().constData()));
    cJSON_AddItemToArray(array, cJSON_CreateString(second.toUtf8().constData()));
    cJSON_AddItemToObject(object, name, array);
}

// Four zero-padded upper-case hexadecimal digits: 26 gives "001A".
QString Hex4(quint16 value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// These kinds decide whether KeyDataText gives the bytes in hexadecimal or the decimal Value, and
// whether StringData is added.
bool HeldAsBytes(int baseKind) {
    return baseKind == KEY_KIND_TEXT || baseKind == KEY_KIND_TEXT_SUGGEST || baseKind == KEY_KIND_ACTION ||
           baseKind == KEY_KIND_IPV4 || baseKind == KEY_KIND_TEXTLINES;
}

cJSON* KeyObjects(const UnitInfoClass& unit) {
    cJSON* keys = cJSON_CreateArray();
    for (const KeyObjectClass* key : unit.Keys) {
        // Ids from KEY_INPUT_ADDRESS through 169 are excluded, and ids with no definition slot are
        // dropped, because the label and the bytes-or-number choice both come from that slot.
        if (key->Id >= KeyIds::KEY_INPUT_ADDRESS && key->Id < 170)
            continue; // inputs have their own objects
        const uint16_t slot = FindKeyIndex(key->Id);
        if (slot == KEY_NOT_FOUND)
            continue;
        cJSON* object = cJSON_CreateObject();
        AddNumber(object, "Key", key->Id);
        AddText(object, "Text", KeyDefinitionAt(slot).Label);
        bool bytes = false;
        AddText(object, "Data", SettingsFileClass::KeyDataText(unit, key->Id, &bytes));
        if (bytes) {
            QString text;
            // Each byte above 31 becomes the character of that code point and the rest become '.',
            // so bytes 41 00 42 read "A.B".
            for (const char byte : key->Data) {
                const quint8 value = static_cast<quint8>(byte);
                text += value > 31 ? QChar(value) : QLatin1Char('.');
            }
            AddText(object, "StringData", text);
        }
        cJSON_AddItemToArray(keys, object);
    }
    return keys;
}

cJSON* InputObjects(const UnitInfoClass& unit) {
    cJSON* inputs = cJSON_CreateArray();
    for (const InputObjectClass* input : unit.Inputs) {
        cJSON* object = cJSON_CreateObject();
        AddText(object, "Address", input->Address);
        AddText(object, "Text", input->Text);
        AddNumber(object, "Type", input->Type);
        AddNumber(object, "Balance", input->Balance);
        AddNumber(object, "MaxTemp", input->MaxTemp);
        AddNumber(object, "MinTemp", input->MinTemp);
        AddNumber(object, "Delay", input->Delay);
        // Status, Analog and Info are saved too, but the restore preview compares only Text, Type,
        // Balance, MaxTemp, MinTemp and Delay.
        AddText(object, "Status", InputStatusText(input->Status));
        AddNumber(object, "Analog", input->Analog);
        AddText(object, "Info", input->Info);
        cJSON_AddItemToArray(inputs, object);
    }
    return inputs;
}

cJSON* ZoneObjects(const UnitInfoClass& unit) {
    cJSON* zones = cJSON_CreateArray();
    for (const ZoneObjectClass* zone : unit.Zones) {
        cJSON* object = cJSON_CreateObject();
        AddNumber(object, "ZoneID", zone->ZoneID);
        AddText(object, "Name", zone->Name);
        AddNumber(object, "Status", zone->Status);
        AddText(object, "AreaID", zone->AreaID);
        AddText(object, "ActivationOutput", zone->ActivationOutput.Text());
        AddTextPair(object, "AlarmOutputs", zone->AlarmOutputs[0].Text(), zone->AlarmOutputs[1].Text());
        AddTextPair(object, "FaultOutputs", zone->FaultOutputs[0].Text(), zone->FaultOutputs[1].Text());
        AddNumber(object, "TwoSection", zone->TwoSection);
        AddNumber(object, "AutoAck", zone->AutoAck);
        AddNumber(object, "OutputDelay", zone->OutputDelay);
        AddNumber(object, "ActivateAllSirens", zone->ActivateAllSirens);
        AddNumber(object, "AlarmOutputReloadTime", zone->AlarmOutputReloadTime);
        AddNumber(object, "FaultOutputReloadTime", zone->FaultOutputReloadTime);
        AddNumber(object, "AlarmLookupReloadTime", zone->AlarmLookupReloadTime);
        AddNumber(object, "ZoneControlDelayReloadTime", zone->ZoneControlDelayReloadTime);
        cJSON_AddItemToArray(zones, object);
    }
    return zones;
}

cJSON* DeviceObjects(const UnitInfoClass& unit) {
    cJSON* devices = cJSON_CreateArray();
    for (const IEEEObjectClass* device : unit.Devices) {
        cJSON* object = cJSON_CreateObject();
        AddText(object, "Address", device->Address);
        AddText(object, "Name", device->Name);
        AddNumber(object, "ZoneID", device->ZoneID);
        AddText(object, "NWK", Hex4(device->NWK));
        AddText(object, "ParentNWK", Hex4(device->ParentNWK));
        AddNumber(object, "EndPoint", device->EndPoint);
        AddText(object, "ZigbeeStatus", Hex4(device->ZigbeeStatus));
        AddText(object, "AlarmStatus", Hex4(device->AlarmStatus));
        AddNumber(object, "RSSIdet", device->RSSIdet);
        AddNumber(object, "RSSIbase", device->RSSIbase);
        AddNumber(object, "Battery", device->Battery);
        AddNumber(object, "Power", device->Power);
        AddNumber(object, "Resends", device->Resends);
        AddNumber(object, "spec_var[0]", device->spec_var[0]);
        AddNumber(object, "spec_var[1]", device->spec_var[1]);
        AddText(object, "SpecVariableString", device->SpecVariableString);
        AddNumber(object, "TimeoutTimer", device->TimeoutTimer);
        AddNumber(object, "PollTime", device->PollTime);
        AddNumber(object, "HW", device->HW);
        AddNumber(object, "SWHigh", device->SWHigh);
        AddNumber(object, "SWLow", device->SWLow);
        AddNumber(object, "SWYear", device->SWYear);
        AddNumber(object, "SWMonth", device->SWMonth);
        AddNumber(object, "SWDay", device->SWDay);
        AddNumber(object, "Disabled", device->Disabled);
        AddText(object, "RSSIString", device->RSSIString);
        AddText(object, "FirmwareDate", device->FirmwareDate);
        AddText(object, "FirmwareVersion", device->FirmwareVersion);
        // Unset slots are saved as "0", which the preview skips.
        AddTextPair(object, "InputTypes", QString::number(device->InputTypes[0]),
                    QString::number(device->InputTypes[1]));
        cJSON_AddItemToArray(devices, object);
    }
    return devices;
}

} // namespace

void SettingsFileClass::JsonDeleter::operator()(cJSON* json) const {
    cJSON_Delete(json);
}

// heldAsBytes is set even when the unit lacks the key, and an id with no definition counts as
// numeric. A missing key gives an empty string, a numeric key its Value in decimal, and a byte key
// its Data through BytesToHexText.
QString SettingsFileClass::KeyDataText(const UnitInfoClass& unit, int keyId, bool* heldAsBytes) {
    const KeyObjectClass* key = unit.FindKey(keyId);
    const uint16_t slot = FindKeyIndex(keyId);
    const bool bytes = slot != KEY_NOT_FOUND && HeldAsBytes(KeyBaseKindOf(KeyDefinitionAt(slot).Type));
    if (heldAsBytes != nullptr)
        *heldAsBytes = bytes;
    if (key == nullptr)
        return QString();
    if (!bytes)
        return QString::number(key->Value);
    return BytesToHexText(key->Data);
}

// Each array added below is owned by root afterwards, so releasing the Document frees the whole
// tree.
SettingsFileClass::Document SettingsFileClass::Build(const UnitInfoClass& unit, const QDateTime& saved) {
    Document root(cJSON_CreateObject());
    AddText(root.get(), "UnitMac", unit.Mac);
    const KeyObjectClass* product = unit.FindKey(KeyIds::KEY_PRODUCT_INFO);
    AddText(root.get(), "DeviceFirmware", product != nullptr ? product->DataText() : QString());
    AddText(root.get(), "FileSaved", saved.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    cJSON_AddItemToObject(root.get(), "Keys", KeyObjects(unit));
    cJSON_AddItemToObject(root.get(), "Inputs", InputObjects(unit));
    cJSON_AddItemToObject(root.get(), "Zones", ZoneObjects(unit));
    cJSON_AddItemToObject(root.get(), "Devices", DeviceObjects(unit));
    // The radio map's layout of the unit travels with its settings, when it has one.
    if (const QStringList layout = NwkFileClass::LayoutLines(NwkFileClass::WorkFolder(), unit.Mac);
        !layout.isEmpty()) {
        cJSON* lines = cJSON_CreateArray();
        for (const QString& line : layout)
            cJSON_AddItemToArray(lines, cJSON_CreateString(line.toUtf8().constData()));
        cJSON_AddItemToObject(root.get(), "NetworkLayout", lines);
    }
    return root;
}

QByteArray SettingsFileClass::Print(const cJSON* document) {
    // cJSON_Print returns null on failure; its text is copied into the QByteArray before
    // cJSON_free releases it.
    char* text = cJSON_Print(document);
    if (text == nullptr)
        return {};
    QByteArray bytes(text);
    cJSON_free(text);
    return bytes;
}

QString SettingsFileClass::FreeFileName(const QString& folder, const QString& mac, const QDateTime& saved) {
    const QString stem = QStringLiteral("UnitSettings_") + mac + QLatin1Char('_') +
                         saved.toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QDir dir(folder);
    QString name = stem + QStringLiteral(".cfg");
    // When stem.cfg exists, the name becomes stem_2.cfg, then stem_3.cfg, until a free one is
    // found, so two saves within the same second keep separate files.
    for (int suffix = 2; QFileInfo::exists(dir.filePath(name)); ++suffix)
        name = stem + QLatin1Char('_') + QString::number(suffix) + QStringLiteral(".cfg");
    return dir.filePath(name);
}

bool SettingsFileClass::Write(const QString& path, const QByteArray& text, QString& reason) {
    // QSaveFile replaces `path` only on commit, so a failed or short write leaves any existing
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = QStringLiteral("Unable to write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        reason = QStringLiteral("Unable to write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

SettingsFileClass::Document SettingsFileClass::Parse(const QByteArray& bytes, QString& reason) {
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // cJSON works on UTF-8; a file of an 8-bit code page is read byte for byte as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(text);
    // One invalid sequence switches the whole file to Latin-1: a lone byte E9 becomes U+00E9,
    // re-encoded as C3 A9.
    if (utf8.hasError())
        text = QString::fromLatin1(text).toUtf8();
    else
        text = decoded.toUtf8();
    // The length-aware parser needs no terminating zero; the Document owns the tree from here.
    Document document(cJSON_ParseWithLength(text.constData(), static_cast<size_t>(text.size())));
    // A root that parses but is not an object, such as an array, gets the same message as
    // unreadable text.
    if (!document || !cJSON_IsObject(document.get())) {
        reason = QStringLiteral("Error reading config file");
        return nullptr;
    }
    return document;
}

SettingsFileClass::Document SettingsFileClass::Load(const QString& path, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Error reading config file");
        WriteLog(QStringLiteral("Unable to open settings file: ") + path);
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    WriteLog(QStringLiteral("Backup file size: ") + QString::number(bytes.size()));
    Document document = Parse(bytes, reason);
    // On an object, cJSON_GetArraySize counts its top-level members; 0 is logged when parsing
    // failed.
    WriteLog(QStringLiteral("BackupDatabase Size: ") +
             QString::number(document ? cJSON_GetArraySize(document.get()) : 0));
    return document;
}

QString SettingsFileClass::Text(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // A null object or missing member reaches neither branch and gives an empty string, which the
    // preview relies on when the unit lacks an entry.
    if (cJSON_IsString(item) && item->valuestring != nullptr)
        return QString::fromUtf8(item->valuestring);
    // Beyond 2^53 a double no longer holds whole numbers exactly, and a cast of a larger one is undefined.
    if (cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && std::fabs(item->valuedouble) < 9.0e15)
        return QString::number(static_cast<qint64>(item->valuedouble));
    return QString();
}

const cJSON* SettingsFileClass::Array(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // Callers loop over the result directly, since cJSON_ArrayForEach treats null as empty.
    return cJSON_IsArray(item) ? item : nullptr;
}

QByteArray SettingsFileClass::UnitMacBytes(const cJSON* document) {
    const QString text = Text(document, "UnitMac").trimmed();
    // Six hexadecimal pairs; any other text names no unit.
    if (text.size() != 17)
        return {};
    // Positions 2, 5, 8, 11 and 14 must hold a non-hex character and all others a hex digit, so
    // "AA:BB:CC:DD:EE:FF" passes, as does the same text with '-' separators.
    for (int i = 0; i < 17; ++i) {
        const QChar c = text.at(i);
        const bool hex = c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
        if (i % 3 == 2 ? hex : !hex)
            return {};
    }
    return MacTextToBytes(text);
}
