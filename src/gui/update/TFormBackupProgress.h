#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class UnitBackupClass;

// "Backup progress": the lines of a running backup ("Backup start!", "Downloading ...", "Backup
// done!"). The button reads "Cancel" while it runs and ends the backup; afterwards "OK" closes.
class TFormBackupProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFormBackupProgress(UnitBackupClass& backup, QWidget* parent = nullptr);

    QStringList Lines() const;
    QString ButtonText() const;
    // Empties the list for a new run and sets the button to "Cancel".
    void Reset();

private:
    UnitBackupClass& Backup;
    QListWidget* List;
    QPushButton* Button;
};
