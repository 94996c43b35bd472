/*
 * Shows the rows of a RadioTestRows model in a window that stays on top. StartTest, ShowTestResult
 * and ClearResults each change the model, stamping the current time where the model takes one, and
 * then call Render. Render rebuilds the whole tree from the model's rows, sorted by start time,
 * and shows the window if it was hidden.
 */
#include "gui/radio/TFormTestResults.h"

#include "core/radio/RadioPayloadsClass.h"

#include <QDateTime>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

TFormTestResults::TFormTestResults(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Test results"));
    resize(640, 260);
    Tree = new QTreeWidget(this);
    Tree->setRootIsDecorated(false);
    Tree->setColumnCount(static_cast<int>(RadioTestRows::Columns().size()));
    Tree->setHeaderLabels(RadioTestRows::Columns());
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    Menu = new QMenu(this);
    connect(Menu->addAction(QStringLiteral("Clear Results")), &QAction::triggered, this,
            &TFormTestResults::ClearResults);
    connect(Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Menu->popup(Tree->viewport()->mapToGlobal(at)); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree);
}

void TFormTestResults::StartTest(const UnitInfoClass* unit, quint16 count, const QString& nwkText) {
    Model.Start(unit, count, nwkText, QDateTime::currentDateTime());
    Render();
}

void TFormTestResults::ShowTestResult(const UnitInfoClass* unit, const RadioTestResult& result) {
    Model.Update(unit, result, QDateTime::currentDateTime());
    Render();
}

void TFormTestResults::ClearResults() {
    Model.Clear();
    Render();
}

void TFormTestResults::Render() {
    // Any change, a clear included, brings the window up again.
    if (!isVisible())
        show();
    // Every render starts from an empty tree; without the clear each change would add the rows
    // again.
    Tree->clear();
    QList<RadioTestRows::Row> rows = Model.Rows();
    // Kept sorted by their first column, the start time.
    std::stable_sort(rows.begin(), rows.end(), [](const RadioTestRows::Row& a, const RadioTestRows::Row& b) {
        // std::stable_sort keeps the model's order for rows with the same start time.
        return a.Time < b.Time;
    });
    for (const RadioTestRows::Row& row : rows)
        new QTreeWidgetItem(Tree, row.Cells());
    for (int c = 0; c < Tree->columnCount(); ++c)
        Tree->resizeColumnToContents(c);
}
