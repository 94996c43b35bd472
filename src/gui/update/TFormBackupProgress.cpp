/*
 * Shows a backup's progress lines in a list, with one button that reads Cancel while the backup
 * runs and OK once it has finished. The constructor connects the backup's progressLine and
 * finished signals to the list and the button. Reset readies the same window for another run, and
 * Lines and ButtonText read back what is shown.
 */
#include "gui/update/TFormBackupProgress.h"

#include "core/backup/UnitBackupClass.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormBackupProgress::TFormBackupProgress(UnitBackupClass& backup, QWidget* parent)
    : QDialog(parent), Backup(backup), List(new QListWidget(this)),
      Button(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("FormBackupProgress"));
    setWindowTitle(QStringLiteral("Backup progress"));
    resize(360, 320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addWidget(Button, 0, Qt::AlignHCenter);
    Button->setDefault(true);
    connect(&backup, &UnitBackupClass::progressLine, this, [this](const QString& line) {
        List->addItem(line);
        // Makes the newest line current, so it stays selected and scrolled into view as lines
        // arrive.
        List->setCurrentRow(List->count() - 1);
    });
    connect(&backup, &UnitBackupClass::finished, this, [this] { Button->setText(QStringLiteral("OK")); });
    connect(Button, &QPushButton::clicked, this, [this] {
        // Only a running backup is cancelled; after it finishes, the button just closes the
        // window.
        if (Backup.Running())
            Backup.Cancel(QStringLiteral("cancelled in the window"));
        close();
    });
}

void TFormBackupProgress::Reset() {
    List->clear();
    Button->setText(QStringLiteral("Cancel"));
}

QStringList TFormBackupProgress::Lines() const {
    QStringList lines;
    for (int i = 0; i < List->count(); ++i)
        lines.append(List->item(i)->text());
    return lines;
}

QString TFormBackupProgress::ButtonText() const {
    return Button->text();
}
