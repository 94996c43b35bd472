#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class UnitRestoreClass;

// "Restore progress": "Restoring unit: k / n" over a bar of the items written. The button reads
// "Cancel" while the restore runs and stops it; afterwards "OK" (done) or "Close" closes.
class TFormRestoreProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFormRestoreProgress(UnitRestoreClass& restore, QWidget* parent = nullptr);

    QString LabelText() const;
    QString ButtonText() const;
    int BarValue() const;
    int BarMaximum() const;

private:
    UnitRestoreClass& Restore;
    QLabel* Label;
    QProgressBar* Bar;
    QPushButton* Button;
};
