/*
 * Lists the manuals the cloud interface offers in a sortable four-column table and hands the
 * chosen row's id and file name back to the cloud for download. The cloud drives the window. A
 * clear signal empties it, each offered package adds a row and brings the window up, and status
 * and progress signals write straight into the label and bar. On the user's side, the context
 * menu, a double click and activation all end in DownloadSelected, and the menu can also open the
 * download folder.
 */
#include "gui/cloud/TFormFilelist.h"

#include "core/cloud/app/CloudInterfaceClass.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Rows sort by the clicked column's text, without regard to case.
class FileItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares the texts of the tree's current sort column without regard to case, and uses column
    // 0 while the item is in no tree. For example, "abc" sorts before "ABD".
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

TFormFilelist::TFormFilelist(CloudInterfaceClass& cloud, QWidget* parent) : QDialog(parent), Cloud(cloud) {
    setWindowTitle(QStringLiteral("File List"));
    setObjectName(QStringLiteral("TFormFilelist"));
    resize(620, 340);
    auto* layout = new QVBoxLayout(this);
    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("FileList"));
    // The header order must match the Column enum, because every COLUMN_* value is used as a
    // column index into these texts.
    List->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Filename"), QStringLiteral("Size"),
                           QStringLiteral("ID")});
    List->setRootIsDecorated(false);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSortingEnabled(true);
    // Rows start sorted by description, ascending, before any header click.
    List->sortByColumn(COLUMN_DESCRIPTION, Qt::AscendingOrder);
    List->header()->setSectionResizeMode(COLUMN_DESCRIPTION, QHeaderView::Stretch);
    // Only the description column stretches; AddPackage sizes the others to their contents, so the
    // ID column does not take the spare width.
    List->header()->setStretchLastSection(false);
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(List, 1);

    Menu = new QMenu(this);
    QAction* download =
        Menu->addAction(QStringLiteral("Download File"), this, &TFormFilelist::DownloadSelected);
    download->setObjectName(QStringLiteral("DownloadFileAction"));
    QAction* folder =
        Menu->addAction(QStringLiteral("Open Download Folder"), this, &TFormFilelist::OpenDownloadFolder);
    folder->setObjectName(QStringLiteral("OpenDownloadFolderAction"));
    // The menu opens only over a current row, so both of its actions normally find one.
    connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (List->currentItem() != nullptr)
            Menu->popup(List->viewport()->mapToGlobal(at));
    });
    connect(List, &QTreeWidget::itemDoubleClicked, this, &TFormFilelist::DownloadSelected);
    // Enter on a focused row also starts the download.
    connect(List, &QTreeWidget::itemActivated, this, &TFormFilelist::DownloadSelected);

    auto* bottom = new QHBoxLayout;
    StatusLabel = new QLabel(QStringLiteral("Select file to download"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    bottom->addWidget(StatusLabel, 1);
    bottom->addWidget(Progress, 1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    connect(&Cloud, &CloudInterfaceClass::fileListCleared, this, &TFormFilelist::Clear);
    // Each offer appends one row and brings the window to the front.
    connect(&Cloud, &CloudInterfaceClass::manualOffered, this, [this](const CloudPackage& package) {
        AddPackage(package);
        show();
        raise();
    });
    connect(&Cloud, &CloudInterfaceClass::fileListStatusChanged, StatusLabel, &QLabel::setText);
    connect(&Cloud, &CloudInterfaceClass::fileListProgressChanged, Progress, &QProgressBar::setValue);
}

void TFormFilelist::AddPackage(const CloudPackage& package) {
    auto* item =
        new FileItem(QStringList{package.ChangeLog, package.FileName, package.Size, package.PackageID});
    item->setTextAlignment(COLUMN_SIZE, Qt::AlignRight | Qt::AlignVCenter);
    List->addTopLevelItem(item);
    // Only the filename, size and id columns are refitted after each row; the description column
    // keeps stretching.
    for (int column = COLUMN_FILENAME; column <= COLUMN_ID; ++column)
        List->resizeColumnToContents(column);
}

void TFormFilelist::Clear() {
    // Returns the list, the bar and the label to their state at construction.
    List->clear();
    Progress->setValue(0);
    StatusLabel->setText(QStringLiteral("Select file to download"));
}

void TFormFilelist::DownloadSelected() {
    const QTreeWidgetItem* item = List->currentItem();
    if (item == nullptr)
        return;
    // The label and bar are made visible before the request so that the progress the cloud reports
    // can be seen.
    StatusLabel->show();
    Progress->show();
    // The download is asked for by the row's ID and file name texts, not by its description.
    Cloud.DownloadListedFile(item->text(COLUMN_ID), item->text(COLUMN_FILENAME));
}

void TFormFilelist::OpenDownloadFolder() {
    // Like the menu, this needs a current row, although the folder does not depend on which row it
    // is.
    if (List->currentItem() == nullptr)
        return;
    const QString folder = Cloud.DownloadFolder();
    // A missing folder shows a modeless, self-deleting box, and the same text also goes out
    // through messageShown.
    if (!QDir(folder).exists()) {
        auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                    QStringLiteral("Unable to open path"), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        Q_EMIT messageShown(QStringLiteral("Unable to open path"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
