#pragma once

#include <QDialog>

class CloudInterfaceClass;
struct CloudPackage;
class QLabel;
class QMenu;
class QProgressBar;
class QTreeWidget;

// "File List": the manuals the cloud offers for a unit, to download and open.
class TFormFilelist : public QDialog {
    Q_OBJECT
public:
    enum Column { COLUMN_DESCRIPTION, COLUMN_FILENAME, COLUMN_SIZE, COLUMN_ID };

    explicit TFormFilelist(CloudInterfaceClass& cloud, QWidget* parent = nullptr);

    void AddPackage(const CloudPackage& package);
    void Clear();
    // "Download File" (also a double click or Enter on a row).
    void DownloadSelected();
    // "Open Download Folder".
    void OpenDownloadFolder();

    QTreeWidget* List = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* Progress = nullptr;

Q_SIGNALS:
    // A text the user should read (a folder that cannot be opened).
    void messageShown(const QString& text);

private:
    CloudInterfaceClass& Cloud;
    QMenu* Menu = nullptr;
};
