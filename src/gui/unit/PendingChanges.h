#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>

class QWidget;
class UnitInfoClass;

// A value typed into an editor of the open unit and not sent yet, as the user should see it before
// it goes out: where it is, what the unit holds now and what it will hold.
struct PendingChange {
    QString Menu;    // the menu the key is shown in ("IP", "Inputs", ...)
    QString Label;   // the row's caption; an input key names its input too
    QString Current; // the value as its row shows it
    QString New;     // the value as its editor shows it
    QString InputAddress;
    int KeyId = 0;
    QPointer<QWidget> Editor;
};

namespace PendingChanges {

// The item data role of the menu list that holds a menu's count of pending changes.
inline constexpr int COUNT_ROLE = Qt::UserRole + 1;

// Every editor of the unit that holds a change by the rules "Send New Settings" applies, menu by
// menu in the menu list's order.
QList<PendingChange> Collect(const UnitInfoClass& unit);
// How many of the changes each menu holds, by menu caption.
QHash<QString, int> CountByMenu(const QList<PendingChange>& changes);
// "Owner (MAC)"-style name of a unit for questions: "02-3C-A7-00-01-01 (Brandvik Properties AB)",
// or the MAC alone when the unit has no owner set.
QString UnitTitle(const UnitInfoClass& unit);

} // namespace PendingChanges

// Draws a menu list entry with its count of pending changes ("System (2)") in bold, leaving the
// item's own text as the menu's name so lookups by caption keep working.
class PendingCountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
