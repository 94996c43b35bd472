#pragma once

#include "gui/unit/PendingChanges.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;

// The question before "Send New Settings" writes anything: every change typed for the unit, in
// every menu and input, with the value the unit holds now and the one it will hold. "Send" accepts,
// "Cancel" (and Escape) sends nothing.
class TFormPendingChanges : public QDialog {
    Q_OBJECT
public:
    static constexpr int COLUMN_MENU = 0;
    static constexpr int COLUMN_LABEL = 1;
    static constexpr int COLUMN_CURRENT = 2;
    static constexpr int COLUMN_NEW = 3;

    TFormPendingChanges(const QString& unitTitle, const QList<PendingChange>& changes,
                        QWidget* parent = nullptr);

    QTreeWidget& ChangeList() const { return *List; }
    QString Question() const;
    QPushButton& SendButton() const { return *Send; }

private:
    QLabel* Text = nullptr;
    QTreeWidget* List = nullptr;
    QPushButton* Send = nullptr;
};
