#pragma once

#include "core/radio/ZoneConfigEncoder.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class UnitConfigHandlerClass;
class UnitInfoClass;

// "Zone Config": one zone's settings. "Save" sends only what changed (every non-empty field and the
// four flags for a new zone) in one KEY_SET_ZONE entry, then the zone list is fetched again. A field
// that cannot be converted is explained and nothing is sent; the dialog stays open as it was.
class TFormZone : public QDialog {
    Q_OBJECT
public:
    explicit TFormZone(UnitConfigHandlerClass& handler, QWidget* parent = nullptr);

    void OpenNew();
    // Nothing happens when the unit has no zone with that id.
    void OpenZone(UnitInfoClass& unit, const QString& zoneIdText);
    void Save();

    ZoneDialogValues Values() const;
    void SetValues(const ZoneDialogValues& values);
    QLineEdit* NameEdit() const { return Name; }
    QLineEdit* OutputEdit(int index) const { return Outputs[static_cast<size_t>(index)]; }
    QLineEdit* TimeEdit(int index) const { return Times[static_cast<size_t>(index)]; }
    QCheckBox* FlagBox(int index) const { return Flags[static_cast<size_t>(index)]; }

    std::function<void(QWidget*, const QString&)> ShowMessage;

Q_SIGNALS:
    // The zone was written; the zone list empties its rows and asks for the zones again.
    void saved();

private:
    UnitConfigHandlerClass& Handler;
    QLabel* ZoneId = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Area = nullptr;
    std::array<QCheckBox*, 4> Flags{};
    std::array<QLineEdit*, ZoneDialogValues::OUTPUTS> Outputs{};
    std::array<QLineEdit*, ZoneDialogValues::TIMES> Times{};
};
