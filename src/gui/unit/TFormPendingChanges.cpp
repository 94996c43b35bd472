/*
 * Builds the confirmation shown before new settings are sent: a question with the change count and
 * the unit title, a read-only list with one row per change, and Send and Cancel buttons. Send
 * accepts the dialog and Cancel rejects it. ChangeList, Question and SendButton hand out the
 * widgets and text built here.
 */
#include "gui/unit/TFormPendingChanges.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Only exactly one is singular: 1 gives "1 change", while 0 and 3 give "0 changes" and "3
// changes".
QString ChangesText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 change") : QString::number(count) + QStringLiteral(" changes");
}

} // namespace

TFormPendingChanges::TFormPendingChanges(const QString& unitTitle, const QList<PendingChange>& changes,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Send New Settings"));
    // Two changes to a unit titled T read "Send 2 changes to T?".
    Text = new QLabel(QStringLiteral("Send ") + ChangesText(changes.size()) + QStringLiteral(" to ") +
                      unitTitle + QLatin1Char('?'));
    Text->setWordWrap(true);

    List = new QTreeWidget;
    List->setRootIsDecorated(false);
    // The list only displays. With no selection and no focus, keyboard focus stays with the
    // buttons.
    List->setSelectionMode(QAbstractItemView::NoSelection);
    List->setFocusPolicy(Qt::NoFocus);
    List->setHeaderLabels({QStringLiteral("Menu"), QStringLiteral("Setting"), QStringLiteral("Current Value"),
                           QStringLiteral("New Value")});
    for (const PendingChange& change : changes) {
        // The arrow is added only to the shown text; the tooltips below get the bare values.
        auto* row = new QTreeWidgetItem(List, QStringList{change.Menu, change.Label, change.Current,
                                                          QStringLiteral("\u2192 ") + change.New});
        // Long values are elided in the cell; the whole value is one hover away.
        row->setToolTip(COLUMN_CURRENT, change.Current);
        row->setToolTip(COLUMN_NEW, change.New);
        QFont bold = row->font(COLUMN_NEW);
        bold.setBold(true);
        row->setFont(COLUMN_NEW, bold);
    }
    // Sizes Menu, Setting and Current Value to their contents plus 16 pixels. New Value is left
    // out because the stretched last section takes the rest.
    for (int column = COLUMN_MENU; column < COLUMN_NEW; ++column) {
        List->resizeColumnToContents(column);
        List->setColumnWidth(column, List->columnWidth(column) + 16);
    }
    List->header()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox;
    Send = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Enter sends only when the user moved there on purpose: the safe answer is the default.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(List, 1);
    layout->addWidget(buttons);
    resize(720, 320);
}

QString TFormPendingChanges::Question() const {
    return Text->text();
}
