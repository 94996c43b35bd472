/*
 * Writes a unit's device and zone lists as CSV. DeviceListRows and ZoneListRows turn each device
 * or zone into its row of cell texts. WriteCsvListReplacing joins the header, captions and rows
 * into one text through CsvListText, encodes it as UTF-8 and saves it through QSaveFile.
 * RadioListFileName picks the default name of either export.
 */
#include "core/radio/RadioCsvExport.h"

#include "core/app/DebugLog.h"
#include "core/radio/RadioListTexts.h"
#include "core/unit/UnitInfoClass.h"

#include <QSaveFile>

CsvWriteResult WriteCsvListReplacing(const QString& path, const CsvListHeader& header,
                                     const QStringList& captions, const QList<QStringList>& rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        WriteLog(QStringLiteral("Unable to open file: ") + path);
        return CsvWriteResult::CannotWrite;
    }
    const QByteArray bytes = CsvListText(header, captions, rows).toUtf8();
    // A short write and a failed commit both give CannotWrite; without a commit QSaveFile drops
    // its temporary file, so the old file at path stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        WriteLog(QStringLiteral("Unable to write file: ") + path);
        return CsvWriteResult::CannotWrite;
    }
    return CsvWriteResult::Ok;
}

QList<QStringList> DeviceListRows(const UnitInfoClass& unit) {
    QList<QStringList> rows;
    rows.reserve(unit.Devices.size());
    int index = 0;
    // index counts from 0 in list order, so the first device's Pos cell is "000".
    for (const IEEEObjectClass* device : unit.Devices)
        rows.append(DeviceListRow(unit, index++, *device));
    return rows;
}

QList<QStringList> ZoneListRows(const UnitInfoClass& unit) {
    QList<QStringList> rows;
    for (const ZoneObjectClass* zone : unit.Zones)
        rows.append(ZoneListRow(*zone));
    return rows;
}

QString RadioListFileName(const QString& mac, bool devices, const QDateTime& now) {
    return devices ? CsvDeviceListFileName(mac, now) : CsvListFileName(mac);
}
