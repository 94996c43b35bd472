#pragma once

#include "core/radio/RadioTableGroups.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class UnitInfoClass;

// The common window of the neighbor and route views: one group per reporting node, a "Hide End
// Devices" check box and a "Show All" button. With an owner filter other than -1 it shows only
// that owner's group and stays on top of the other windows.
class RadioGroupWindow : public QWidget {
    Q_OBJECT
public:
    RadioGroupWindow(const QString& title, const QStringList& columns, QWidget* parent = nullptr);

    // Fills and shows the view with the unit's entries (the view's own "Hide End Devices" state).
    void ShowTable(UnitInfoClass& unit, int ownerFilter);
    int OwnerFilter() const { return Filter; }
    QTreeWidget* List() const { return Tree; }
    QCheckBox* HideEndDevicesBox() const { return HideEndDevices; }
    QPushButton* ShowAllButton() const { return ShowAll; }
    // The unit record of a MAC (the check box and "Show All" refill from the record of the unit last
    // shown, looked up again so a record destroyed by a new scan is never read).
    std::function<UnitInfoClass*(const QString& mac)> FindUnit;
    // Group headers and their rows, as shown ("header" then each row's cells joined by " | ").
    QStringList Lines() const;

protected:
    virtual QList<RadioTableGroup> Groups(const UnitInfoClass& unit, bool hideEndDevices,
                                          int ownerFilter) const = 0;

private:
    void Refill();

    QTreeWidget* Tree = nullptr;
    QCheckBox* HideEndDevices = nullptr;
    QPushButton* ShowAll = nullptr;
    int Filter = OWNER_FILTER_ALL;
    QString UnitMac;
};
