#pragma once

#include "core/radio/RadioCommandEncoder.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class UnitConfigHandlerClass;
class UnitInfoClass;

// The pop-up menus of the device list and the zone list and what each item does. Every command is
// built by the core encoder; a refused value is explained and nothing is sent. The list window
// tells the menus what is selected and does the refreshing and the opening of dialogs when asked.
class RadioListMenus : public QObject {
    Q_OBJECT
public:
    RadioListMenus(UnitConfigHandlerClass& handler, QWidget* owner);

    QMenu* DeviceMenu() const { return Devices; }
    QMenu* ZoneMenu() const { return Zones; }
    // The "Simulate" submenu is hidden until debug mode is switched on.
    void SetDebugMode(bool enabled);
    QAction* SimulateMenuAction() const { return SimulateAction; }
    // An item of either menu by its path ("Commands/Flash LED"); nullptr when there is none.
    QAction* FindAction(const QString& path) const;

    // What is selected: the row's address and NWK text (device list) or zone id text (zone list);
    // empty without a selection.
    std::function<QString()> SelectedAddress;
    std::function<QString()> SelectedNwk;
    std::function<QString()> SelectedZoneId;
    // The unit whose rows the list shows (nullptr when it is gone).
    std::function<UnitInfoClass*()> ListUnit;

    // Boxes, replaceable so tests can answer them. AskText returns nothing when cancelled.
    std::function<std::optional<QString>(QWidget*, const QString& title, const QString& prompt)> AskText;
    std::function<bool(QWidget*, const QString& question)> Confirm;
    std::function<void(QWidget*, const QString& text)> ShowMessage;

Q_SIGNALS:
    void refreshDevicesRequested();
    void refreshZonesRequested();
    void editDeviceRequested(const QString& address);
    void newZoneRequested();
    void editZoneRequested(const QString& zoneIdText);
    void saveToFileRequested();
    // A test was started: the test-result view adds its row.
    void testStarted(quint16 count, const QString& nwkText);

private:
    void BuildDeviceMenu();
    void BuildZoneMenu();
    QAction* Add(QMenu* menu, const QString& text, const std::function<void()>& slot);
    // Sends the command; a refusal is shown (unless quiet). True when sent.
    bool Send(const RadioCommandResult& result);
    // The selected address, or empty (nothing happens without a selection).
    QString Address() const;
    // The number typed into a box; "Numbers only" and nothing when it is not one.
    std::optional<qint64> AskNumber(const QString& title, const QString& prompt);

    void AddUnit();
    void DeleteUnit();
    void RepeaterCommand(int kind);
    void ActivateSiren();
    void ControlOutput(bool on);
    void AcknowledgeDeviceZone();
    void TestPackets();
    void Simulate(int kind);
    void ZoneCommand(const std::function<RadioCommandResult(qint64)>& build);
    void DeleteZone(bool all);

    UnitConfigHandlerClass& Handler;
    QWidget* Owner;
    QMenu* Devices = nullptr;
    QMenu* Zones = nullptr;
    QAction* SimulateAction = nullptr;
};
