#pragma once

#include <QDialog>

class CloudInterfaceClass;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "Update Information": an update the cloud offers, with its version, size and change log, and
// the download's progress once "Update" is pressed. The cloud interface does the work; this
// window shows what it reports.
class TFormUpdateInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpdateInfo(CloudInterfaceClass& cloud, QWidget* parent = nullptr);

    QLabel* Label4 = nullptr; // version
    QLabel* Label5 = nullptr; // size
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label7 = nullptr; // status
    QProgressBar* Progress = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* StartAgentButton = nullptr; // hidden: starts the agent at once

private:
    void ShowOffer(const QString& version, const QString& size, const QString& changeLog);
    void SetStatusVisible(bool visible);

    CloudInterfaceClass& Cloud;
};
