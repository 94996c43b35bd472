/*
 * Builds the question asked before a restore: a tick box per section showing its number of
 * changes, one three-column row per change, an optional list of refused items, and OK and Cancel
 * buttons. Each row keeps its section under SECTION_ROLE, and each box keeps its section in the
 * "section" property. Toggling any box runs ShowTickedRows, which hides the rows whose section bit
 * is missing from Sections(). SetSectionTicked changes a box the same way a click does, and
 * VisibleRows counts the rows left shown.
 */
#include "gui/update/TFormRestorePreview.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order of this array is the left-to-right order of the tick boxes.
constexpr RestorePlanClass::Section SECTIONS[] = {RestorePlanClass::KEYS, RestorePlanClass::INPUTS,
                                                  RestorePlanClass::ZONES, RestorePlanClass::DEVICES};
// Item data role for a row's section number; a row that never had it set reads back 0.
constexpr int SECTION_ROLE = Qt::UserRole + 1;

} // namespace

TFormRestorePreview::TFormRestorePreview(const QList<RestoreChange>& changes, const QStringList& refused,
                                         QWidget* parent)
    : QDialog(parent), Rows(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("FormRestorePreview"));
    setWindowTitle(QStringLiteral("Restore Settings"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Restore unit with new settings?"), this));

    auto* boxes = new QHBoxLayout;
    for (const RestorePlanClass::Section section : SECTIONS) {
        // Counts this section's changes: three KEYS changes give "(3 changes)" and one gives "(1
        // change)".
        const qsizetype count =
            std::count_if(changes.begin(), changes.end(),
                          [section](const RestoreChange& c) { return c.Section == section; });
        QString name = RestorePreviewClass::SectionName(section);
        name[0] = name[0].toUpper();
        auto* box = new QCheckBox(QStringLiteral("%1 (%2 %3)")
                                      .arg(name)
                                      .arg(count)
                                      .arg(count == 1 ? QStringLiteral("change") : QStringLiteral("changes")),
                                  this);
        box->setChecked(true);
        // Stored as an int so that Sections() can OR the ticked boxes together and
        // SetSectionTicked can find a box by its section.
        box->setProperty("section", static_cast<int>(section));
        connect(box, &QCheckBox::toggled, this, &TFormRestorePreview::ShowTickedRows);
        boxes->addWidget(box);
        Boxes.append(box);
    }
    layout->addLayout(boxes);

    Rows->setHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Value in file"), QStringLiteral("Value in unit")});
    Rows->setRootIsDecorated(false);
    Rows->setAlternatingRowColors(true);
    Rows->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const RestoreChange& change : changes) {
        auto* row = new QTreeWidgetItem(Rows, {change.Item, change.FileValue, change.UnitValue});
        row->setData(0, SECTION_ROLE, static_cast<int>(change.Section));
    }
    if (changes.isEmpty())
        new QTreeWidgetItem(Rows, {QStringLiteral("The unit already holds every value of the file.")});
    layout->addWidget(Rows);
    if (!refused.isEmpty()) {
        auto* warning =
            new QLabel(QStringLiteral("Not written (the unit could not take them as the file says):\n") +
                           refused.join(QLatin1Char('\n')),
                       this);
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #a03030;"));
        layout->addWidget(warning);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int TFormRestorePreview::Sections() const {
    int sections = 0;
    for (const QCheckBox* box : Boxes)
        if (box->isChecked())
            sections |= box->property("section").toInt();
    return sections;
}

void TFormRestorePreview::SetSectionTicked(RestorePlanClass::Section section, bool ticked) {
    for (QCheckBox* box : Boxes)
        if (box->property("section").toInt() == section)
            box->setChecked(ticked);
}

void TFormRestorePreview::ShowTickedRows() {
    const int sections = Sections();
    for (int i = 0; i < Rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Rows->topLevelItem(i);
        const int section = row->data(0, SECTION_ROLE).toInt();
        // A row hides when it has a section whose bit is clear: with only KEYS ticked, an INPUTS
        // row hides, while the section-0 placeholder stays.
        row->setHidden(section != 0 && (sections & section) == 0);
    }
}

int TFormRestorePreview::VisibleRows() const {
    int visible = 0;
    for (int i = 0; i < Rows->topLevelItemCount(); ++i)
        visible += Rows->topLevelItem(i)->isHidden() ? 0 : 1;
    return visible;
}
