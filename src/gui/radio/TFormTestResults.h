#pragma once

#include "core/radio/RadioTestRows.h"

#include <QWidget>

class QMenu;
class QTreeWidget;
class UnitInfoClass;
struct RadioTestResult;

// "Test results": one row per radio test started, updated by the unit's reports while it runs;
// "Clear Results" removes them. The window stays on top of the other windows.
class TFormTestResults : public QWidget {
    Q_OBJECT
public:
    explicit TFormTestResults(QWidget* parent = nullptr);

    // A test started from the device list: a row "In progress" for the device's NWK.
    void StartTest(const UnitInfoClass* unit, quint16 count, const QString& nwkText);
    // A report from the unit.
    void ShowTestResult(const UnitInfoClass* unit, const RadioTestResult& result);
    void ClearResults();

    QTreeWidget* List() const { return Tree; }
    QMenu* PopupMenu() const { return Menu; }
    const RadioTestRows& Rows() const { return Model; }

private:
    void Render();

    RadioTestRows Model;
    QTreeWidget* Tree = nullptr;
    QMenu* Menu = nullptr;
};
