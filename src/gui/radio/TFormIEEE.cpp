/*
 * Dialog that edits one device of a unit. Open fills the fields from the device found by address
 * and keeps only the unit's MAC and the address. Unit() and Save look the unit and the device up
 * again through the handler, so a unit or device that went away meanwhile is caught before
 * anything is sent. Save hands the typed values to AddressConfigEncoder::BuildSave, shows its
 * error when the values are refused, and otherwise posts each built command, emits saved and
 * closes.
 */
#include "gui/radio/TFormIEEE.h"

#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/AddressConfigEncoder.h"
#include "core/radio/RadioListTexts.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/status/StatusDialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The combo's item index is the input type's value, and Save sends currentIndex as it stands.
constexpr int INPUT_TYPE_OPTIONS = 18; // "Reserved" and the 17 input types
}

TFormIEEE::TFormIEEE(UnitConfigHandlerClass& handler, QWidget* parent) : QDialog(parent), Handler(handler) {
    setWindowTitle(QStringLiteral("Address Config"));
    auto* title = new QLabel(QStringLiteral("IEEE Configuration"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    AddressLabel = new QLabel(this);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Name = new QLineEdit(this);
    // The name's length is capped at the encoder's device name limit, and the zone at three
    // characters.
    Name->setMaxLength(RadioCommandEncoder::DEVICE_NAME_MAX);
    Zone = new QLineEdit(this);
    Zone->setMaxLength(3);
    ZoneName = new QLabel(this);
    Status = new QLabel(this);
    Status->setWordWrap(true);
    Input1 = new QComboBox(this);
    Input2 = new QComboBox(this);
    for (int i = 0; i < INPUT_TYPE_OPTIONS; ++i) {
        Input1->addItem(GetKeyOptionText(KeyIds::KEY_INPUT_TYPE, i));
        Input2->addItem(GetKeyOptionText(KeyIds::KEY_INPUT_TYPE, i));
    }
    // The zone name follows the zone number as it is typed.
    connect(Zone, &QLineEdit::textChanged, this, &TFormIEEE::UpdateZoneName);

    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(Zone);
    zoneRow->addWidget(ZoneName, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), AddressLabel);
    form->addRow(QStringLiteral("Name:"), Name);
    form->addRow(QStringLiteral("Zone:"), zoneRow);
    form->addRow(QStringLiteral("Status:"), Status);
    Input1Label = new QLabel(QStringLiteral("Input Type 1:"), this);
    Input2Label = new QLabel(QStringLiteral("Input Type 2:"), this);
    form->addRow(Input1Label, Input1);
    form->addRow(Input2Label, Input2);

    SaveBtn = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SaveBtn->setDefault(true);
    connect(SaveBtn, &QPushButton::clicked, this, &TFormIEEE::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // ShowMessage is a public std::function, so a caller can replace how Save reports a refusal.
    ShowMessage = &StatusDialogs::ShowMessage;
    resize(420, sizeHint().height());
}

UnitInfoClass* TFormIEEE::Unit() const {
    // Resolved from the stored MAC on every call rather than kept as a pointer; the callers treat
    // a null result as the unit being gone.
    return Handler.FindUnit(UnitMac);
}

void TFormIEEE::Open(UnitInfoClass& unit, const QString& address) {
    const IEEEObjectClass* device = unit.FindUnitIEEEByAddress(address);
    // For an unknown address the dialog is neither filled nor shown.
    if (device == nullptr)
        return;
    UnitMac = unit.Mac;
    DeviceAddress = address;
    AddressLabel->setText(address);
    Name->setText(device->Name);
    Zone->setText(QString::number(device->ZoneID));
    // Called after UnitMac is set, so the zone name is taken from this unit.
    UpdateZoneName();
    Status->setText(
        TranslateIEEE_Status(device->ZigbeeStatus, device->AlarmStatus, device->HW, device->ZoneID));
    // The input rows are shown only for hardware that has inputs, but their values are loaded
    // either way.
    const bool inputs = AddressConfigEncoder::HasInputs(device->HW);
    for (QWidget* w : {static_cast<QWidget*>(Input1), static_cast<QWidget*>(Input2),
                       static_cast<QWidget*>(Input1Label), static_cast<QWidget*>(Input2Label)})
        w->setVisible(inputs);
    // A stored type beyond the list leaves no item selected (index -1), and Save passes that -1
    // on.
    Input1->setCurrentIndex(device->InputTypes[0] < INPUT_TYPE_OPTIONS ? device->InputTypes[0] : -1);
    Input2->setCurrentIndex(device->InputTypes[1] < INPUT_TYPE_OPTIONS ? device->InputTypes[1] : -1);
    show();
    raise();
    activateWindow();
    Name->setFocus();
}

void TFormIEEE::UpdateZoneName() {
    const UnitInfoClass* unit = Unit();
    bool ok = false;
    const int zone = Zone->text().toInt(&ok);
    // The label stays empty when the unit is gone, the text is not a number or the zone is 0 or
    // less; zone 7, for example, shows "(" followed by that unit's zone name and ")".
    ZoneName->setText(unit != nullptr && ok && zone > 0
                          ? QStringLiteral("(") + unit->GetZoneName(zone) + QLatin1Char(')')
                          : QString());
}

void TFormIEEE::Save() {
    UnitInfoClass* unit = Unit();
    const IEEEObjectClass* device = unit != nullptr ? unit->FindUnitIEEEByAddress(DeviceAddress) : nullptr;
    if (device == nullptr) {
        // The device has gone from the unit since the dialog opened: nothing to write to.
        WriteLog(QStringLiteral("Address Config: device no longer listed: ") + DeviceAddress);
        close();
        return;
    }
    // If another unit has been opened since, nothing is sent and the dialog stays open with what
    // was typed.
    if (Handler.CurrentUnit() != unit) {
        ShowMessage(this,
                    QStringLiteral("The unit ") + UnitMac + QStringLiteral(" is no longer the open unit"));
        return;
    }
    AddressConfigValues values;
    values.Name = Name->text();
    values.ZoneText = Zone->text();
    values.InputTypes[0] = Input1->currentIndex();
    values.InputTypes[1] = Input2->currentIndex();
    // BuildSave checks all the fields before anything is posted, so a refused field stops the
    // whole save.
    const AddressConfigResult result = AddressConfigEncoder::BuildSave(*device, values);
    if (!result.ok()) {
        ShowMessage(this, result.Error);
        return;
    }
    for (const RadioCommand& command : result.Commands)
        Handler.PostKeyString(command.Key, QString::fromLatin1(command.Value));
    Q_EMIT saved();
    close();
}
