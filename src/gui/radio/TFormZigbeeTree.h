#pragma once

#include "core/radio/RadioTreeBuilder.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class UnitInfoClass;

// "Radio Tree": the devices under the gateway by their parent address, with optional highlighting
// of offline devices, devices with many resends and devices with a weak signal. Each highlight also
// puts a word on the line, so it reads without colour; a legend states the signal thresholds.
class TFormZigbeeTree : public QWidget {
    Q_OBJECT
public:
    explicit TFormZigbeeTree(QWidget* parent = nullptr);

    // Shows the window for the unit and builds the tree.
    void Open(UnitInfoClass& unit);
    // Rebuilds the tree from the unit last opened (the check boxes, threshold and font size do).
    void BuildRadioTree();

    std::function<UnitInfoClass*(const QString& mac)> FindUnit;

    QTreeWidget* Tree() const { return TreeView; }
    QLabel* MacLabel() const { return Mac; }
    QLabel* ItemsLabel() const { return Items; }
    QCheckBox* OfflineFilter() const { return Offline; }
    QCheckBox* HighResends() const { return Resends; }
    QLineEdit* ResendThreshold() const { return Threshold; }
    QCheckBox* LowSignal() const { return Signal; }
    QComboBox* FontSize() const { return Font; }
    // Every line's text in display order, indented by depth.
    QStringList Lines() const;

private:
    void Decorate(QTreeWidgetItem* item, const RadioTreeLine& line);

    QString UnitMac;
    QLabel* Mac = nullptr;
    QLabel* Items = nullptr;
    QTreeWidget* TreeView = nullptr;
    QCheckBox* Offline = nullptr;
    QCheckBox* Resends = nullptr;
    QLineEdit* Threshold = nullptr;
    QCheckBox* Signal = nullptr;
    QComboBox* Font = nullptr;
};
