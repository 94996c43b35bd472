/*
 * Follows a restore with a label, a bar of the items written, and one button. The restore's
 * progress signal sets the bar and the label. Its finished signal sets the final text and the
 * button's word. The button cancels a running restore before closing, and the four getters read
 * back what is shown.
 */
#include "gui/update/TFormRestoreProgress.h"

#include "core/backup/UnitRestoreClass.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormRestoreProgress::TFormRestoreProgress(UnitRestoreClass& restore, QWidget* parent)
    : QDialog(parent), Restore(restore), Label(new QLabel(this)), Bar(new QProgressBar(this)),
      Button(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("FormRestoreProgress"));
    setWindowTitle(QStringLiteral("Restore progress"));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label);
    layout->addWidget(Bar);
    layout->addWidget(Button, 0, Qt::AlignHCenter);
    Button->setDefault(true);
    connect(&restore, &UnitRestoreClass::progress, this, [this](int written, int total, const QString& text) {
        // The maximum is kept at least 1 so that a total of 0 does not give a 0..0 range, which a
        // QProgressBar shows as a busy indicator; progress(0, 0, text) gives range 0..1 with value
        // 0.
        Bar->setRange(0, std::max(total, 1));
        Bar->setValue(written);
        Label->setText(text);
        // Every progress report sets the button back to Cancel.
        Button->setText(QStringLiteral("Cancel"));
    });
    connect(&restore, &UnitRestoreClass::finished, this,
            [this](UnitRestoreClass::Outcome outcome, const QString& text) {
                Label->setText(text);
                // Only Outcome::Done gives OK; any other outcome gives Close.
                Button->setText(outcome == UnitRestoreClass::Outcome::Done ? QStringLiteral("OK")
                                                                           : QStringLiteral("Close"));
            });
    connect(Button, &QPushButton::clicked, this, [this] {
        if (Restore.Running())
            Restore.Cancel();
        close();
    });
}

QString TFormRestoreProgress::LabelText() const {
    return Label->text();
}
QString TFormRestoreProgress::ButtonText() const {
    return Button->text();
}
int TFormRestoreProgress::BarValue() const {
    return Bar->value();
}
int TFormRestoreProgress::BarMaximum() const {
    return Bar->maximum();
}
