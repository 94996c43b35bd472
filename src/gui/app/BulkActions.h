#pragma once

#include "gui/app/TFormBulkResults.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class BulkJobRunner;
class QMenu;
class QWidget;
struct BulkJob;
class UnitConfigHandlerClass;

// The unit list's items for several selected units: "Back up selected", "Set keys on selected…",
// "Reboot selected" and "Update firmware on selected…". Each asks what it needs once, then hands
// the job to the core's bulk runner and shows the "Bulk results" window.
class BulkActions : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QStringList()> SelectedMacs;
        std::function<QString()> Password;
        // The hidden debug mode lifts the firmware product check, as for one unit.
        std::function<bool()> DebugMode;
        // Called before a run: the runner makes each unit the current unit in turn, so a unit
        // window showing the current unit must not stay open.
        std::function<void()> BeforeRun;
    };

    BulkActions(UnitConfigHandlerClass& handler, QWidget* window, Hooks hooks);

    void AddTo(QMenu* menu);

    void BackUpSelected();
    void SetKeysOnSelected();
    void RebootSelected();
    void UpdateFirmwareOnSelected();
    // Starts the job on the MACs and shows the results; false (with a message) when it did not start.
    bool Run(const BulkJob& job, const QStringList& macs);

    BulkJobRunner& Runner() { return *JobRunner; }
    TFormBulkResults* ResultsWindow() const { return Results; }

private:
    QStringList SelectionOrSay();
    void Say(const QString& text);

    QWidget* Window;
    Hooks Callbacks;
    BulkJobRunner* JobRunner;
    QPointer<TFormBulkResults> Results;
};
