#pragma once

#include "gui/radio/RadioGroupWindow.h"

// "Neighbors": the neighbor tables of the radio nodes, one group per reporting node.
class TFormNeighbors : public RadioGroupWindow {
    Q_OBJECT
public:
    explicit TFormNeighbors(QWidget* parent = nullptr)
        : RadioGroupWindow(QStringLiteral("Neighbors"), NeighborViewColumns(), parent) {}

protected:
    QList<RadioTableGroup> Groups(const UnitInfoClass& unit, bool hideEndDevices,
                                  int ownerFilter) const override {
        return NeighborGroups(unit, hideEndDevices, ownerFilter);
    }
};
