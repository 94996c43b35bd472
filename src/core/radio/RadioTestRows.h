#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class UnitInfoClass;
struct RadioTestResult;

// The rows of the test-result view: one per test started, updated while it runs. A report names
// the device it is about (its NWK), and updates the latest row of that device, so several tests
// running at once each keep their own row.
class RadioTestRows {
public:
    struct Row {
        QString Time; // "yyyy-mm-dd hh:nn:ss" of the start
        QString Name;
        QString Nwk;
        QString Packets;
        QString Status = QStringLiteral("In progress");
        QString Results = QStringLiteral(" ");

        QStringList Cells() const { return {Time, Name, Nwk, Packets, Status, Results}; }
    };

    static QStringList Columns();

    // A test just started (or a report with timer 0xFFFF): a new row.
    void Start(const UnitInfoClass* unit, quint16 count, const QString& nwkText, const QDateTime& now);
    // A report: updates the latest row of that NWK. False (logged) when there is none, for example
    // after "Clear Results".
    bool Update(const UnitInfoClass* unit, const RadioTestResult& result, const QDateTime& now);
    void Clear() { Items.clear(); }

    const QList<Row>& Rows() const { return Items; }
    // "45 / 50 (90%)"; 0% for a count of 0.
    static QString ResultText(quint16 results, quint16 count);

private:
    QList<Row> Items;
};
