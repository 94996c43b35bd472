/*
 * Keeps the rows of the radio test-result view in step with tests started from the window and with
 * the unit's test reports. Start appends a row. Update finds rows by the report's NWK text,
 * searching from the newest, and either accepts a start report or rewrites a row's status and
 * result.
 */
#include "core/radio/RadioTestRows.h"

#include "core/app/DebugLog.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/UnitInfoClass.h"

QStringList RadioTestRows::Columns() {
    return {QStringLiteral("Time"),    QStringLiteral("Name"),   QStringLiteral("NWK"),
            QStringLiteral("Packets"), QStringLiteral("Status"), QStringLiteral("Results")};
}

void RadioTestRows::Start(const UnitInfoClass* unit, quint16 count, const QString& nwkText,
                          const QDateTime& now) {
    const IEEEObjectClass* device = unit != nullptr ? unit->FindUnitIEEE(nwkText) : nullptr;
    Row row;
    row.Time = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The name stays empty when there is no unit or the NWK is not in its device list.
    row.Name = device != nullptr ? device->Name : QString();
    row.Nwk = nwkText;
    row.Packets = QString::number(count);
    Items.append(row);
}

QString RadioTestRows::ResultText(quint16 results, quint16 count) {
    // Integer division truncates: 2 of 3 packets gives 200 / 3 = 66, so the text is "2 / 3 (66%)".
    const int percent = count == 0 ? 0 : results * 100 / count;
    return QString::number(results) + QStringLiteral(" / ") + QString::number(count) + QStringLiteral(" (") +
           QString::number(percent) + QStringLiteral("%)");
}

bool RadioTestRows::Update(const UnitInfoClass* unit, const RadioTestResult& result, const QDateTime& now) {
    const QString nwk = NwkText(result.TestUnitNWK);
    if (result.TestTimer == 0xFFFF) {
        // The unit confirms a start the window has already listed: one test, one row.
        for (qsizetype i = Items.size() - 1; i >= 0; --i) {
            const Row& row = Items.at(i);
            if (row.Nwk == nwk)
                if (row.Status == QLatin1String("In progress") && row.Results == QLatin1String(" ") &&
                    row.Packets == QString::number(result.TestCount))
                    return true;
        }
        Start(unit, result.TestCount, nwk, now);
        return true;
    }
    // Only the newest row for this NWK changes, even one that already reads Done; a non-zero timer
    // keeps it In progress.
    for (qsizetype i = Items.size() - 1; i >= 0; --i) {
        Row& row = Items[i];
        if (row.Nwk != nwk)
            continue;
        row.Status = result.TestTimer != 0 ? QStringLiteral("In progress") : QStringLiteral("Done");
        row.Results = ResultText(result.TestResults, result.TestCount);
        return true;
    }
    WriteLog(QStringLiteral("ParseTestError: No item found"));
    return false;
}
