#pragma once

#include "gui/radio/RadioGroupWindow.h"

// "Routes": the routing tables of the radio nodes, one group per reporting node.
class TFormRoutes : public RadioGroupWindow {
    Q_OBJECT
public:
    explicit TFormRoutes(QWidget* parent = nullptr)
        : RadioGroupWindow(QStringLiteral("Routes"), RouteViewColumns(), parent) {}

protected:
    QList<RadioTableGroup> Groups(const UnitInfoClass& unit, bool hideEndDevices,
                                  int ownerFilter) const override {
        return RouteGroups(unit, hideEndDevices, ownerFilter);
    }
};
