#include "gui/app/TFormBulkResults.h"

#include "core/jobs/BulkJobRunner.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using State = BulkUnitResult::State;

QColor StateColour(State state) {
    switch (state) {
    case State::Done:
        return QColor(0x00, 0x70, 0x00);
    case State::Failed:
    case State::Cancelled:
        return QColor(0xB0, 0x00, 0x00);
    case State::Skipped:
        return QColor(0x80, 0x60, 0x00);
    default:
        return QColor();
    }
}

void FillRow(QTreeWidgetItem* item, const BulkUnitResult& row) {
    item->setText(TFormBulkResults::COLUMN_MAC, row.Mac);
    item->setText(TFormBulkResults::COLUMN_IP, row.Ip);
    item->setText(TFormBulkResults::COLUMN_PRODUCT, row.Product);
    item->setText(TFormBulkResults::COLUMN_STATUS, BulkUnitResult::StateText(row.Status));
    const QString detail = row.Ended() ? row.Outcome : row.Progress;
    item->setText(TFormBulkResults::COLUMN_DETAIL, detail);
    item->setToolTip(TFormBulkResults::COLUMN_DETAIL, detail);
    item->setText(TFormBulkResults::COLUMN_FILE, row.File);
    const QColor colour = StateColour(row.Status);
    // The state is spelled out in its own column; the colour only helps the eye find the failures.
    item->setForeground(TFormBulkResults::COLUMN_STATUS, colour.isValid() ? QBrush(colour) : QBrush());
    QFont font = item->font(TFormBulkResults::COLUMN_STATUS);
    font.setBold(row.Status == State::Running || row.Status == State::Failed);
    item->setFont(TFormBulkResults::COLUMN_STATUS, font);
}

} // namespace

TFormBulkResults::TFormBulkResults(BulkJobRunner& runner, QWidget* parent) : QDialog(parent), Runner(runner) {
    setObjectName(QStringLiteral("TFormBulkResults"));
    setWindowTitle(QStringLiteral("Bulk results"));
    setModal(false);
    resize(820, 360);
    auto* layout = new QVBoxLayout(this);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("BulkSummaryLabel"));
    layout->addWidget(Summary);

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("BulkResultsList"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setHeaderLabels({QStringLiteral("Mac"), QStringLiteral("IP"), QStringLiteral("Product"),
                           QStringLiteral("Status"), QStringLiteral("Progress / Result"),
                           QStringLiteral("File")});
    const QFontMetrics metrics(List->font());
    List->setColumnWidth(COLUMN_MAC, metrics.horizontalAdvance(QStringLiteral("00-00-00-00-00-00")) + 24);
    List->setColumnWidth(COLUMN_IP, metrics.horizontalAdvance(QStringLiteral("000.000.000.000")) + 16);
    List->setColumnWidth(COLUMN_PRODUCT,
                         metrics.horizontalAdvance(QStringLiteral("RDM00 Q0 Gateway v0.0.0")) + 16);
    List->setColumnWidth(COLUMN_STATUS, metrics.horizontalAdvance(QStringLiteral("Cancelled")) + 20);
    List->setColumnWidth(COLUMN_DETAIL, 320);
    layout->addWidget(List, 1);

    auto* buttons = new QHBoxLayout;
    SaveButton = new QPushButton(QStringLiteral("Save as CSV\u2026"), this);
    SaveButton->setObjectName(QStringLiteral("BulkSaveButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel run"), this);
    CancelButton->setObjectName(QStringLiteral("BulkCancelButton"));
    CancelButton->setToolTip(
        QStringLiteral("Stops the unit in progress at once; the units not reached are left alone"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("BulkCloseButton"));
    buttons->addWidget(SaveButton);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    connect(SaveButton, &QPushButton::clicked, this, &TFormBulkResults::ChooseFileAndSave);
    connect(CancelButton, &QPushButton::clicked, &Runner, &BulkJobRunner::Cancel);
    // Closing the window does not stop the run: the rows go on filling and it can be opened again.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    connect(&Runner, &BulkJobRunner::unitChanged, this, &TFormBulkResults::OnUnitChanged);
    connect(&Runner, &BulkJobRunner::finished, this, &TFormBulkResults::OnFinished);
}

void TFormBulkResults::ShowRun() {
    List->clear();
    for (const BulkUnitResult& row : Runner.Results()) {
        auto* item = new QTreeWidgetItem(List);
        FillRow(item, row);
    }
    CancelButton->setEnabled(Runner.Running());
    UpdateSummary();
    show();
    raise();
    activateWindow();
}

void TFormBulkResults::OnUnitChanged(int index) {
    if (index < 0 || index >= List->topLevelItemCount() || index >= Runner.Results().size())
        return;
    QTreeWidgetItem* item = List->topLevelItem(index);
    FillRow(item, Runner.Results().at(index));
    if (Runner.Results().at(index).Status == State::Running)
        List->scrollToItem(item);
    UpdateSummary();
}

void TFormBulkResults::OnFinished() {
    CancelButton->setEnabled(false);
    UpdateSummary();
}

QString TFormBulkResults::SummaryText() const {
    const int total = static_cast<int>(Runner.Results().size());
    QString text = QStringLiteral("%1 on %2 units: %3 done, %4 failed, %5 skipped")
                       .arg(Runner.Job().Title())
                       .arg(total)
                       .arg(Runner.CountOf(State::Done))
                       .arg(Runner.CountOf(State::Failed) + Runner.CountOf(State::Cancelled))
                       .arg(Runner.CountOf(State::Skipped));
    const int left = Runner.CountOf(State::Waiting) + Runner.CountOf(State::Running);
    text += Runner.Running() ? QStringLiteral(", %1 to go").arg(left) : QStringLiteral(". Finished.");
    return text;
}

void TFormBulkResults::UpdateSummary() {
    Summary->setText(SummaryText());
}

bool TFormBulkResults::SaveCsv(const QString& path) {
    QString error;
    if (BulkJobRunner::SaveCsv(path, Runner.Results(), &error))
        return true;
    QMessageBox::warning(this, windowTitle(), error);
    return false;
}

void TFormBulkResults::ChooseFileAndSave() {
    const QString suggested = QDir::current().filePath(
        QStringLiteral("Bulk_Results_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".csv"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save bulk results"), suggested,
                                                      QStringLiteral("Listfiles (*.csv)"));
    if (!path.isEmpty())
        SaveCsv(path);
}
