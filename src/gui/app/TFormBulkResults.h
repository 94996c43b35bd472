#pragma once

#include <QDialog>

class BulkJobRunner;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Bulk results": one row per unit of a job on several units, with what it is doing and, once it
// ended, what happened. The rows follow the runner as it goes; the list can be saved as a CSV file
// and the run cancelled. Not modal: the main window keeps working while the units are done.
class TFormBulkResults : public QDialog {
    Q_OBJECT
public:
    static constexpr int COLUMN_MAC = 0;
    static constexpr int COLUMN_IP = 1;
    static constexpr int COLUMN_PRODUCT = 2;
    static constexpr int COLUMN_STATUS = 3;
    static constexpr int COLUMN_DETAIL = 4;
    static constexpr int COLUMN_FILE = 5;

    explicit TFormBulkResults(BulkJobRunner& runner, QWidget* parent = nullptr);

    // Fills the list from the runner's rows (a run just started) and shows the window.
    void ShowRun();
    // Writes the rows as CSV; false with a message box when the file cannot be written.
    bool SaveCsv(const QString& path);
    QString SummaryText() const;

private:
    void OnUnitChanged(int index);
    void OnFinished();
    void ChooseFileAndSave();
    void UpdateSummary();

    BulkJobRunner& Runner;
    QLabel* Summary = nullptr;
    QTreeWidget* List = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* CloseButton = nullptr;
};
