/*
 * Builds the device-list and zone-list pop-up menus and carries out each item. Every item is wired
 * through Add to a lambda. Most lambdas read the selection through the SelectedAddress,
 * SelectedNwk, SelectedZoneId and ListUnit callbacks, may ask the user through the replaceable
 * AskText, Confirm and ShowMessage boxes, build a RadioCommandResult with the encoder and hand it
 * to Send. Send either reports a refusal or reads or posts the key string through the handler.
 * After a successful send, signals ask the list window to refresh or open a dialog, and neighbor,
 * route and test requests also start the handler's radio object collecting replies.
 */
#include "gui/radio/RadioListMenus.h"

#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/status/StatusDialogs.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace {

namespace E = RadioCommandEncoder;

// Which request RepeaterCommand sends; anything other than GET_CHILDS or GET_NEIGHBORS is treated
// as GET_ROUTES.
enum RepeaterKind { GET_CHILDS, GET_NEIGHBORS, GET_ROUTES };

// Returns nothing only when the dialog is cancelled; an accepted empty entry comes back as an
// empty string, so callers must still check the text.
std::optional<QString> AskTextBox(QWidget* parent, const QString& title, const QString& prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

// Cancel is the default button, so only an explicit Ok counts as yes.
bool ConfirmBox(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"), question,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace

// The default boxes are set before the menus are built and are only called when an item is
// triggered, so tests can replace them after construction. The selection callbacks start empty,
// and every method treats an empty callback as no selection.
RadioListMenus::RadioListMenus(UnitConfigHandlerClass& handler, QWidget* owner)
    : QObject(owner), Handler(handler), Owner(owner) {
    AskText = &AskTextBox;
    Confirm = &ConfirmBox;
    ShowMessage = &StatusDialogs::ShowMessage;
    BuildDeviceMenu();
    BuildZoneMenu();
}

// The slot is copied into the lambda, and the connection uses this as its context, so it ends when
// this object is destroyed. The action is returned so callers can make it a menu's default.
QAction* RadioListMenus::Add(QMenu* menu, const QString& text, const std::function<void()>& slot) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [slot] { slot(); });
    return action;
}

// Both menus are parented to Owner, and every submenu to its menu, so they are deleted with the
// owner widget and never by this object.
void RadioListMenus::BuildDeviceMenu() {
    Devices = new QMenu(Owner);
    QMenu* units = Devices->addMenu(QStringLiteral("Units"));
    Add(units, QStringLiteral("Get All Units"), [this] { Q_EMIT refreshDevicesRequested(); });
    Add(units, QStringLiteral("Add Unit"), [this] { AddUnit(); });
    Add(units, QStringLiteral("Delete Unit"), [this] { DeleteUnit(); });
    // Edit only asks the window to open the dialog; it sends nothing itself.
    QAction* edit = Add(units, QStringLiteral("Edit Unit"), [this] {
        if (const QString address = Address(); !address.isEmpty())
            Q_EMIT editDeviceRequested(address);
    });
    units->setDefaultAction(edit);
    Add(units, QStringLiteral("Save To File"), [this] { Q_EMIT saveToFileRequested(); });

    QMenu* radio = Devices->addMenu(QStringLiteral("Radio Network"));
    QMenu* gateway = radio->addMenu(QStringLiteral("Gateway"));
    // The gateway items use the fixed gateway address instead of the selection, so they work with
    // no row selected. The radio object is only told to expect neighbors or routes once the
    // request was actually sent.
    const QString gatewayAddress = QString::fromLatin1(RadioAddress::GATEWAY);
    Add(gateway, QStringLiteral("Get Childs"),
        [this, gatewayAddress] { Send(E::GetChilds(gatewayAddress)); });
    Add(gateway, QStringLiteral("Get Neighbors"), [this, gatewayAddress] {
        if (Send(E::GetNeighbors(gatewayAddress)))
            Handler.Radio().StartRequestingNeighbors(QStringLiteral("GATEWAY"));
    });
    Add(gateway, QStringLiteral("Get Routes"), [this, gatewayAddress] {
        if (Send(E::GetRoutes(gatewayAddress)))
            Handler.Radio().StartRequestingRoutes(QStringLiteral("GATEWAY"));
    });
    // The repeater items act on the selected row; RepeaterCommand reports a missing selection.
    QMenu* repeater = radio->addMenu(QStringLiteral("Repeater"));
    Add(repeater, QStringLiteral("Get Childs"), [this] { RepeaterCommand(GET_CHILDS); });
    Add(repeater, QStringLiteral("Get Neighbors"), [this] { RepeaterCommand(GET_NEIGHBORS); });
    Add(repeater, QStringLiteral("Get Routes"), [this] { RepeaterCommand(GET_ROUTES); });
    // The "Get All" items address RadioAddress::ALL and hand "ALL" to the radio object as the
    // requester's tag.
    const QString all = QString::fromLatin1(RadioAddress::ALL);
    Add(radio, QStringLiteral("Get All Neighbors"), [this, all] {
        if (Send(E::GetNeighbors(all)))
            Handler.Radio().StartRequestingNeighbors(QStringLiteral("ALL"));
    });
    Add(radio, QStringLiteral("Get All Routes"), [this, all] {
        if (Send(E::GetRoutes(all)))
            Handler.Radio().StartRequestingRoutes(QStringLiteral("ALL"));
    });

    QMenu* commands = Devices->addMenu(QStringLiteral("Commands"));
    Add(commands, QStringLiteral("Flash LED"), [this] {
        if (const QString a = Address(); !a.isEmpty())
            Send(E::FlashLed(a));
    });
    Add(commands, QStringLiteral("Activate Siren"), [this] { ActivateSiren(); });
    QMenu* output = commands->addMenu(QStringLiteral("Control Output"));
    Add(output, QStringLiteral("Activate"), [this] { ControlOutput(true); });
    Add(output, QStringLiteral("Deactivate"), [this] { ControlOutput(false); });
    // The address check short-circuits, so nothing is sent without a selection, and the list is
    // refreshed only after a successful send.
    Add(commands, QStringLiteral("Disable"), [this] {
        if (const QString a = Address(); !a.isEmpty() && Send(E::SetDeviceDisabled(a, true)))
            Q_EMIT refreshDevicesRequested();
    });
    Add(commands, QStringLiteral("Enable"), [this] {
        if (const QString a = Address(); !a.isEmpty() && Send(E::SetDeviceDisabled(a, false)))
            Q_EMIT refreshDevicesRequested();
    });
    Add(commands, QStringLiteral("Clear Repeater Resends"), [this] {
        if (const QString a = Address(); !a.isEmpty())
            Send(E::ClearResends(a));
    });
    QMenu* errors = commands->addMenu(QStringLiteral("Clear Com Errors"));
    Add(errors, QStringLiteral("Repeater"), [this] {
        if (const QString a = Address(); !a.isEmpty() && Send(E::ClearComErrors(a)))
            Q_EMIT refreshDevicesRequested();
    });
    Add(errors, QStringLiteral("All units"), [this, all] {
        if (Send(E::ClearComErrors(all)))
            Q_EMIT refreshDevicesRequested();
    });
    Add(commands, QStringLiteral("Acknowledge Zone"), [this] { AcknowledgeDeviceZone(); });
    Add(commands, QStringLiteral("Test packets"), [this] { TestPackets(); });

    // The submenu's own action is what SetDebugMode toggles, so the whole Simulate branch appears
    // or disappears at once.
    QMenu* simulate = Devices->addMenu(QStringLiteral("Simulate"));
    SimulateAction = simulate->menuAction();
    SimulateAction->setVisible(false);
    Add(simulate, QStringLiteral("Status"), [this] { Simulate(E::SIMULATE_STATUS); });
    Add(simulate, QStringLiteral("Free Battery"), [this] { Simulate(E::SIMULATE_BATTERY); });
    Add(simulate, QStringLiteral("Free Temperature"), [this] { Simulate(E::SIMULATE_TEMPERATURE); });
    Add(simulate, QStringLiteral("Free Polltime"), [this] { Simulate(E::SIMULATE_POLL_TIME); });
}

void RadioListMenus::BuildZoneMenu() {
    Zones = new QMenu(Owner);
    Add(Zones, QStringLiteral("Get Zones"), [this] { Q_EMIT refreshZonesRequested(); });
    Add(Zones, QStringLiteral("New Zone"), [this] { Q_EMIT newZoneRequested(); });
    // With no SelectedZoneId callback the id is empty and the item does nothing.
    QAction* edit = Add(Zones, QStringLiteral("Edit Zone"), [this] {
        if (const QString id = SelectedZoneId ? SelectedZoneId() : QString(); !id.isEmpty())
            Q_EMIT editZoneRequested(id);
    });
    Zones->setDefaultAction(edit);
    QMenu* remove = Zones->addMenu(QStringLiteral("Delete Zone"));
    Add(remove, QStringLiteral("Delete Selected Zone"), [this] { DeleteZone(false); });
    Add(remove, QStringLiteral("Delete All Zones"), [this] { DeleteZone(true); });
    QMenu* control = Zones->addMenu(QStringLiteral("Control"));
    // Each control item passes a builder to ZoneCommand, which parses the selected zone id and
    // supplies the number.
    Add(control, QStringLiteral("Disarm"),
        [this] { ZoneCommand([](qint64 id) { return E::ControlZone(id, E::ZONE_DISARM); }); });
    Add(control, QStringLiteral("Arm"),
        [this] { ZoneCommand([](qint64 id) { return E::ControlZone(id, E::ZONE_ARM); }); });
    Add(control, QStringLiteral("Arm Home"),
        [this] { ZoneCommand([](qint64 id) { return E::ControlZone(id, E::ZONE_ARM_HOME); }); });
    Add(control, QStringLiteral("Acknowledge"),
        [this] { ZoneCommand([](qint64 id) { return E::AcknowledgeZone(id); }); });
}

void RadioListMenus::SetDebugMode(bool enabled) {
    SimulateAction->setVisible(enabled);
}

// Walks the path one part at a time, matching action texts and descending into the matched
// action's submenu; where two actions share a text, the last one wins. Devices is tried first,
// then Zones. For "Commands/Flash LED", "Commands" matches in Devices and "Flash LED" in its
// submenu. For "Get Zones", Devices has no match, so found stays null and Zones is searched. A
// path that goes deeper than the menus resets found and yields nullptr.
QAction* RadioListMenus::FindAction(const QString& path) const {
    const QStringList parts = path.split(QLatin1Char('/'));
    for (QMenu* menu : {Devices, Zones}) {
        QMenu* current = menu;
        QAction* found = nullptr;
        for (const QString& part : parts) {
            found = nullptr;
            if (current == nullptr)
                break;
            for (QAction* action : current->actions())
                if (action->text() == part)
                    found = action;
            current = found != nullptr ? found->menu() : nullptr;
        }
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Empty when no callback is set, which every caller treats as nothing selected.
QString RadioListMenus::Address() const {
    return SelectedAddress ? SelectedAddress() : QString();
}

// A refusal is always logged but shown only when it is not Quiet, which lets Simulate fail
// silently after a cancelled box.
bool RadioListMenus::Send(const RadioCommandResult& result) {
    if (!result.ok()) {
        WriteLog(QStringLiteral("Radio command refused: ") + result.Error);
        if (!result.Quiet)
            ShowMessage(Owner, result.Error);
        return false;
    }
    // Commands go to the config handler's current unit: only while that is the unit the list shows.
    if (!ListUnit || ListUnit() == nullptr || Handler.CurrentUnit() != ListUnit()) {
        ShowMessage(Owner, QStringLiteral("The unit of this list is no longer open"));
        return false;
    }
    // Read commands request the key and all others post it; the handler's own result is what
    // callers see as sent or not.
    const RadioCommand& command = *result.Command;
    const QString text = QString::fromLatin1(command.Value);
    return command.Send == RadioCommand::Read ? Handler.RequestKeyString(command.Key, text)
                                              : Handler.PostKeyString(command.Key, text);
}

// A cancelled box returns nothing without a message, while non-numeric text shows "Numbers only".
// Surrounding spaces are trimmed, so " 12 " gives 12. No bounds are checked here, so 45 typed for
// the siren's "max 30" is passed on to the encoder as is.
std::optional<qint64> RadioListMenus::AskNumber(const QString& title, const QString& prompt) {
    const std::optional<QString> text = AskText(Owner, title, prompt);
    if (!text)
        return std::nullopt;
    const std::optional<qint64> number = E::ParseDecimal(text->trimmed());
    if (!number)
        ShowMessage(Owner, QStringLiteral("Numbers only"));
    return number;
}

// The typed text goes to the encoder untrimmed; a cancelled box sends nothing.
void RadioListMenus::AddUnit() {
    const std::optional<QString> text =
        AskText(Owner, QStringLiteral("IEEE"), QStringLiteral("Enter IEEE-address"));
    if (text && Send(E::AddDevice(*text)))
        Q_EMIT refreshDevicesRequested();
}

// The confirmation is asked only when an address is selected, and the list is refreshed only after
// the delete was sent.
void RadioListMenus::DeleteUnit() {
    const QString address = Address();
    if (address.isEmpty() || !Confirm(Owner, QStringLiteral("Delete ") + address + QLatin1Char('?')))
        return;
    if (Send(E::DeleteDevice(address)))
        Q_EMIT refreshDevicesRequested();
}

// Unlike the other device items, a missing selection is reported here rather than ignored.
void RadioListMenus::RepeaterCommand(int kind) {
    const QString address = Address();
    if (address.isEmpty()) {
        ShowMessage(Owner, QStringLiteral("No repeater selected"));
        return;
    }
    // The NWK text is read before sending and becomes the radio object's tag for the replies; it
    // is empty when no SelectedNwk callback is set. Get Childs starts no collection.
    const QString nwk = SelectedNwk ? SelectedNwk() : QString();
    if (kind == GET_CHILDS) {
        Send(E::GetChilds(address));
    } else if (kind == GET_NEIGHBORS) {
        if (Send(E::GetNeighbors(address)))
            Handler.Radio().StartRequestingNeighbors(nwk);
    } else if (Send(E::GetRoutes(address))) {
        Handler.Radio().StartRequestingRoutes(nwk);
    }
}

void RadioListMenus::ActivateSiren() {
    const QString address = Address();
    if (address.isEmpty())
        return;
    if (const std::optional<qint64> seconds =
            AskNumber(QStringLiteral("Activate siren"), QStringLiteral("Seconds (max 30)")))
        Send(E::ActivateSiren(address, *seconds));
}

void RadioListMenus::ControlOutput(bool on) {
    const QString address = Address();
    if (address.isEmpty())
        return;
    const QString title =
        on ? QStringLiteral("Activate which output?") : QStringLiteral("Deactivate which output?");
    if (const std::optional<qint64> output = AskNumber(title, QStringLiteral("Enter output address")))
        Send(E::ControlOutput(address, *output, on));
}

// The selected device is looked up in the list's unit to get its ZoneID. The method quietly does
// nothing when the unit is gone or the address is not one of its devices.
void RadioListMenus::AcknowledgeDeviceZone() {
    const QString address = Address();
    UnitInfoClass* unit = ListUnit ? ListUnit() : nullptr;
    const IEEEObjectClass* device = unit != nullptr ? unit->FindUnitIEEEByAddress(address) : nullptr;
    if (address.isEmpty() || device == nullptr)
        return;
    if (Send(E::AcknowledgeZone(device->ZoneID)))
        Q_EMIT refreshDevicesRequested();
}

// Test results are only requested after the packets were sent. The signal carries the count as a
// quint16 and the NWK text so the result view can add its row.
void RadioListMenus::TestPackets() {
    const QString address = Address();
    if (address.isEmpty())
        return;
    const std::optional<qint64> count =
        AskNumber(QStringLiteral("Nr of testpackets"), QStringLiteral("Count"));
    if (!count || !Send(E::TestPackets(address, *count)))
        return;
    Handler.Radio().StartRequestingTestResults();
    Q_EMIT testStarted(static_cast<quint16>(*count), SelectedNwk ? SelectedNwk() : QString());
}

// The result starts as a quiet refusal with no text. A cancelled or non-numeric number box
// therefore reaches Send, which logs and returns false without a box. A cancelled status box
// returns before Send. Any kind other than the first three asks for a poll time.
void RadioListMenus::Simulate(int kind) {
    const QString address = Address();
    if (address.isEmpty())
        return;
    RadioCommandResult result = RadioCommandResult::Refused(QString(), true);
    if (kind == E::SIMULATE_STATUS) {
        const std::optional<QString> text =
            AskText(Owner, QStringLiteral("Simulate Status"), QStringLiteral("New status"));
        if (!text)
            return;
        result = E::SimulateStatus(address, E::SimulateStatusByte(*text));
    } else if (kind == E::SIMULATE_BATTERY) {
        if (const auto value =
                AskNumber(QStringLiteral("Simulate Battery"), QStringLiteral("New batterylevel")))
            result = E::SimulateBattery(address, *value);
    } else if (kind == E::SIMULATE_TEMPERATURE) {
        if (const auto value = AskNumber(QStringLiteral("Simulate Temp"), QStringLiteral("New temp")))
            result = E::SimulateTemperature(address, *value);
    } else if (const auto value =
                   AskNumber(QStringLiteral("Simulate polltime"), QStringLiteral("New polltime"))) {
        result = E::SimulatePollTime(address, *value);
    }
    if (Send(result))
        Q_EMIT refreshDevicesRequested();
}

// An empty or non-decimal zone id ends the command with no message; the zone list is refreshed
// only after a successful send.
void RadioListMenus::ZoneCommand(const std::function<RadioCommandResult(qint64)>& build) {
    const QString id = SelectedZoneId ? SelectedZoneId() : QString();
    const std::optional<qint64> zone = E::ParseDecimal(id);
    if (!zone)
        return;
    if (Send(build(*zone)))
        Q_EMIT refreshZonesRequested();
}

// Deleting all zones needs no selection, only confirmation. A single zone's id must parse before
// the confirmation is asked, so an unselected list shows no box.
void RadioListMenus::DeleteZone(bool all) {
    if (all) {
        if (Confirm(Owner, QStringLiteral("Delete All Zones?")) && Send(E::DeleteAllZones()))
            Q_EMIT refreshZonesRequested();
        return;
    }
    const QString id = SelectedZoneId ? SelectedZoneId() : QString();
    const std::optional<qint64> zone = E::ParseDecimal(id);
    if (!zone || !Confirm(Owner, QStringLiteral("Delete Zone: ") + id + QLatin1Char('?')))
        return;
    if (Send(E::DeleteZone(*zone)))
        Q_EMIT refreshZonesRequested();
}
