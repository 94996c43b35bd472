// A settings (backup) file as "Restore Settings" reads it: parsed, compared with the open unit
// (what --dry-run prints), turned into a restore plan, and the plan's first packet built and sent
// to the unit.
//
// Input: one byte (bits 0-3 the sections to restore, bits 4-7 the password length), then the file.
#include "FuzzSupport.h"
#include "core/backup/RestorePlanClass.h"
#include "core/backup/RestorePreviewClass.h"
#include "core/backup/SettingsFileClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitJobsClass.h"
#include "core/unit/UnitInfoClass.h"

namespace {

const QString UNIT_MAC = QStringLiteral("02-3C-A7-00-01-01");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int sections = data[0] & 0x0F;
    const int passwordLength = data[0] >> 4;
    QString reason;
    const SettingsFileClass::Document document =
        SettingsFileClass::Parse(FuzzBytes(data + 1, size - 1), reason);
    if (!document)
        return 0;
    {
        UnitConfigHandlerClass handler;
        const QByteArray discovery = ConfigEnvelopeClass::KeyEntry(1, QByteArray::fromHex("7F000002")) +
                                     ConfigEnvelopeClass::KeyEntry(5, QByteArray::fromHex("023CA7000101")) +
                                     ConfigEnvelopeClass::KeyEntry(105, QByteArray("RDM22SMS v3.4.2")) +
                                     ConfigEnvelopeClass::KeyEntry(101, QByteArray("Fuzz site"));
        handler.ParseConfig(
            handler.Envelope().BuildPacket(UNIT_MAC, CONFIG_RESPONSE, QString(), discovery, 2048),
            QStringLiteral("127.0.0.2"), UnitInfoClass::SOCKET_UDP);
        UnitInfoClass* unit = handler.FindUnit(UNIT_MAC);
        if (unit == nullptr)
            __builtin_trap(); // the fixture itself is broken
        handler.SetCurrentUnit(unit, QString());

        UnitRestoreClass::IsOtherUnitsFile(SettingsFileClass::UnitMacBytes(document.get()), UNIT_MAC);
        SettingsFileClass::Text(document.get(), "UnitMac");
        RestorePreviewClass::Compare(document.get(), *unit, sections);
        const RestorePlanClass plan =
            RestorePlanClass::FromDocument(document.get(), sections, passwordLength);
        UnitRestoreClass& restore = UnitJobsClass::Of(handler).Restore();
        if (restore.StartRestore(plan, &reason))
            restore.Cancel();
    }
    FuzzFinishInput();
    return 0;
}
