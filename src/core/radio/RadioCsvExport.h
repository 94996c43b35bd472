#pragma once

#include "core/unit/CsvExport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class UnitInfoClass;

// Device and zone lists saved as CSV (the same text the list window's "Save To File" writes). The
// file is written beside its destination under a temporary name and renamed over it only when
// complete, so a full disk or a crash never leaves half a list where the old one was.
CsvWriteResult WriteCsvListReplacing(const QString& path, const CsvListHeader& header,
                                     const QStringList& captions, const QList<QStringList>& rows);

// The rows in the order of the unit's lists.
QList<QStringList> DeviceListRows(const UnitInfoClass& unit);
QList<QStringList> ZoneListRows(const UnitInfoClass& unit);

// The default name of a zone list export: MAC + "_List.csv"; of a device list:
// MAC + "_IEEE_Units_" + yyyymmdd_hhnnss + ".csv".
QString RadioListFileName(const QString& mac, bool devices, const QDateTime& now);
