#pragma once

#include "core/backup/RestorePreviewClass.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QTreeWidget;

// The question before a restore, with what it would change: one row per value whose file value
// differs from the unit's (item, value in the file, value in the unit now) and a tick box per
// section. Only ticked sections are written.
class TFormRestorePreview : public QDialog {
    Q_OBJECT
public:
    TFormRestorePreview(const QList<RestoreChange>& changes, const QStringList& refused,
                        QWidget* parent = nullptr);

    // The ticked sections (RestorePlanClass::Section bits).
    int Sections() const;
    void SetSectionTicked(RestorePlanClass::Section section, bool ticked);
    int VisibleRows() const;

private:
    void ShowTickedRows();

    QList<QCheckBox*> Boxes;
    QTreeWidget* Rows;
};
