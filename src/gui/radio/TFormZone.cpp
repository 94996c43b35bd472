/*
 * Edits one zone in a dialog whose widgets map one to one onto ZoneDialogValues: Values reads them
 * and SetValues writes them. OpenNew blanks the fields, and OpenZone fills them from the unit's
 * zone through ZoneConfigEncoder::ValuesOf. Save finds the zone again on the handler's current
 * unit and lets ZoneConfigEncoder::BuildSave check and encode the fields. It posts the result as
 * one KEY_SET_ZONE string, then emits saved and closes. On an error it logs and shows the message
 * and leaves the dialog open.
 */
#include "gui/radio/TFormZone.h"

#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/status/StatusDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFormZone::TFormZone(UnitConfigHandlerClass& handler, QWidget* parent) : QDialog(parent), Handler(handler) {
    setWindowTitle(QStringLiteral("Zone Config"));
    auto* title = new QLabel(QStringLiteral("Zone Configuration"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    ZoneId = new QLabel(this);
    Name = new QLineEdit(this);
    Area = new QLineEdit(this);
    // The area is digits only as typed; the encoder checks pasted text too.
    Area->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Area));
    // The label arrays match Flags, Outputs and Times by index. The flag order has to match the
    // order Values and SetValues use: TwoSection, AutoRestore, DelayedOutputs, ActivateAllSirens.
    const char* flagLabels[4] = {
        "2-Section Dependency:", "Auto Restore:", "Delayed Outputs:", "Activate All Sirens:"};
    const char* outputLabels[ZoneDialogValues::OUTPUTS] = {
        "Activation Output:", "Alarm Output 1:", "Alarm Output 2:", "Fault Output 1:", "Fault Output 2:"};
    const char* timeLabels[ZoneDialogValues::TIMES] = {
        "Alarm Output Time:", "Fault Output Time:", "Alarm Lookup Time:", "Control Delay Time:"};
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Zone ID:"), ZoneId);
    form->addRow(QStringLiteral("Name:"), Name);
    form->addRow(QStringLiteral("Area:"), Area);
    for (size_t i = 0; i < Flags.size(); ++i) {
        Flags[i] = new QCheckBox(this);
        form->addRow(QString::fromLatin1(flagLabels[i]), Flags[i]);
    }
    for (size_t i = 0; i < Outputs.size(); ++i) {
        Outputs[i] = new QLineEdit(this);
        Outputs[i]->setPlaceholderText(QStringLiteral("n or 16 hex digits:n"));
        form->addRow(QString::fromLatin1(outputLabels[i]), Outputs[i]);
    }
    for (size_t i = 0; i < Times.size(); ++i) {
        Times[i] = new QLineEdit(this);
        Times[i]->setToolTip(QStringLiteral("Seconds"));
        auto* label = new QLabel(QString::fromLatin1(timeLabels[i]), this);
        label->setToolTip(QStringLiteral("Seconds"));
        form->addRow(label, Times[i]);
    }

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // With auto-default off, Return in a field neither saves nor closes the dialog.
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TFormZone::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Name, area, the four boxes, the five outputs, the four times, "Save", "Close".
    QWidget* previous = Name;
    // The lambda captures previous by reference and moves it on after each call, so the calls
    // below set the tab order in sequence.
    auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    chain(Area);
    for (QCheckBox* box : Flags)
        chain(box);
    for (QLineEdit* edit : Outputs)
        chain(edit);
    for (QLineEdit* edit : Times)
        chain(edit);
    chain(save);
    chain(close);
    // ShowMessage is a replaceable function object; by default it uses the status dialogs' message
    // box.
    ShowMessage = &StatusDialogs::ShowMessage;
}

ZoneDialogValues TFormZone::Values() const {
    ZoneDialogValues values;
    values.ZoneId = ZoneId->text();
    values.Name = Name->text();
    values.Area = Area->text();
    // Indices 0 to 3 are fixed to the four flags, in the order of the labels above.
    values.TwoSection = Flags[0]->isChecked();
    values.AutoRestore = Flags[1]->isChecked();
    values.DelayedOutputs = Flags[2]->isChecked();
    values.ActivateAllSirens = Flags[3]->isChecked();
    for (size_t i = 0; i < Outputs.size(); ++i)
        values.Outputs[i] = Outputs[i]->text();
    for (size_t i = 0; i < Times.size(); ++i)
        values.Times[i] = Times[i]->text();
    return values;
}

void TFormZone::SetValues(const ZoneDialogValues& values) {
    ZoneId->setText(values.ZoneId);
    Name->setText(values.Name);
    Area->setText(values.Area);
    Flags[0]->setChecked(values.TwoSection);
    Flags[1]->setChecked(values.AutoRestore);
    Flags[2]->setChecked(values.DelayedOutputs);
    Flags[3]->setChecked(values.ActivateAllSirens);
    for (size_t i = 0; i < Outputs.size(); ++i)
        Outputs[i]->setText(values.Outputs[i]);
    for (size_t i = 0; i < Times.size(); ++i)
        Times[i]->setText(values.Times[i]);
}

void TFormZone::OpenNew() {
    // A default ZoneDialogValues clears every field, the zone id label included.
    SetValues(ZoneDialogValues());
    show();
    raise();
    activateWindow();
    Name->setFocus();
}

void TFormZone::OpenZone(UnitInfoClass& unit, const QString& zoneIdText) {
    // When the unit has no such zone, the dialog is neither filled nor shown and keeps what it
    // held.
    const ZoneObjectClass* zone = unit.FindZoneObject(zoneIdText);
    if (zone == nullptr)
        return;
    SetValues(ZoneConfigEncoder::ValuesOf(*zone));
    show();
    raise();
    activateWindow();
    Name->setFocus();
}

void TFormZone::Save() {
    // The unit is the handler's current one, not the one given to OpenZone.
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr) {
        ShowMessage(this, QStringLiteral("No unit is open"));
        return;
    }
    // A zone that has gone since the dialog was filled is written as a new zone.
    const ZoneObjectClass* zone = unit->FindZoneObject(ZoneId->text());
    // zone may be null here, and BuildSave gets it that way.
    const ZoneSaveResult result = ZoneConfigEncoder::BuildSave(Values(), zone);
    if (!result.ok()) {
        WriteLog(QStringLiteral("Zone Config: ") + result.Error);
        ShowMessage(this, result.Error);
        return;
    }
    // When there is nothing to send, the dialog closes without posting and without emitting saved.
    if (result.nothingToSend()) {
        close();
        return;
    }
    // The encoded bytes are handed over as a Latin-1 string.
    Handler.PostKeyString(KeyIds::KEY_SET_ZONE, QString::fromLatin1(result.Value));
    // saved is emitted before close, while the dialog is still open.
    Q_EMIT saved();
    close();
}
