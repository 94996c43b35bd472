// The unit window's buttons and commands: refresh, send new settings, the unit commands with their
// confirmations, the serial texts and the automatic refresh.
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyDefinitionTable.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/MacEntry.h"
#include "gui/unit/PendingChanges.h"
#include "gui/unit/SettingsTreeWidget.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/UnitWindowDialogs.h"
#include "gui/unit/VisualsClass.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

namespace {

constexpr int RADIO_STATUS_RUNNING = 10;
// A second Escape within this time discards the changes; a later one only asks again.
constexpr qint64 ESCAPE_AGAIN_MS = 3000;

// Asked by "Reset Network Connection" and by "Find New Repeater", which starts with the same reset.
// Every question names the unit: with several units open in a day, "Reboot unit?" is too easy to
// answer for the wrong one.
QString NetworkResetQuestion(const QString& unitTitle) {
    return QStringLiteral("Do you want to erase current network status of ") + unitTitle +
           QStringLiteral("?\nA network join is required after this command.");
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

QString RefusalText(const KeyChangeRefusal& refusal) {
    if (refusal.KeyId == 0)
        return QStringLiteral("Nothing was sent: ") + refusal.Reason + QStringLiteral(".");
    const uint16_t slot = FindKeyIndex(refusal.KeyId);
    const QString label = slot == KEY_NOT_FOUND ? QString() : KeyDefinitionAt(slot).Label;
    return QStringLiteral("Nothing was sent. The new value \"") + refusal.ValueText +
           QStringLiteral("\" of \"") + label + QStringLiteral("\" (key ") + QString::number(refusal.KeyId) +
           QStringLiteral(") ") + refusal.Reason +
           QStringLiteral(".\nEvery new value is kept, so it can be corrected and sent again.");
}

} // namespace

void TFormUnitInfo::OnRefreshClick() {
    UsePasswordOfBox();
    Visuals().RefreshShown();
}

QString TFormUnitInfo::UnitTitle() const {
    if (const UnitInfoClass* unit = Handler.FindUnit(UnitMac))
        return PendingChanges::UnitTitle(*unit);
    return UnitMac;
}

void TFormUnitInfo::ShowPendingCount(int total) {
    SendButton->setText(total > 0 ? QStringLiteral("Send New Settings (%1)").arg(total)
                                  : QStringLiteral("Send New Settings"));
    SendButton->setMinimumWidth(SendButton->sizeHint().width());
    DiscardAction->setEnabled(total > 0);
    if (total == 0)
        EscapeArmedAt = 0;
}

void TFormUnitInfo::OnDiscardChangesClick() {
    const int count = Visuals().PendingCount();
    if (count == 0)
        return;
    if (!Dialogs().Confirm(this,
                           QStringLiteral("Discard %1 changes not sent to %2?").arg(count).arg(UnitTitle())))
        return;
    Visuals().DiscardChanges();
    statusBar()->showMessage(QStringLiteral("Changes discarded"));
}

void TFormUnitInfo::OnEscapePressed() {
    const int count = Visuals().PendingCount();
    if (count == 0)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (EscapeArmedAt != 0 && now - EscapeArmedAt <= ESCAPE_AGAIN_MS) {
        EscapeArmedAt = 0;
        Visuals().DiscardChanges();
        statusBar()->showMessage(QStringLiteral("Changes discarded"));
        return;
    }
    EscapeArmedAt = now;
    statusBar()->showMessage(QStringLiteral("Press Escape again to discard %1 changes not sent").arg(count),
                             static_cast<int>(ESCAPE_AGAIN_MS));
}

void TFormUnitInfo::OnSendNewSettingsClick() {
    QList<QPointer<QWidget>> editors;
    QList<KeyChange> changes;
    const UnitInfoClass* unit = Handler.FindUnit(UnitMac);
    if (unit != nullptr)
        changes = Visuals().CollectKeyChanges(*unit, &editors);
    // Nothing goes out before the user has seen every change, wherever it was typed.
    if (unit != nullptr && !changes.isEmpty()) {
        const quint64 generation = Handler.UnitsGeneration();
        if (!Dialogs().ConfirmChanges(this, PendingChanges::UnitTitle(*unit), PendingChanges::Collect(*unit)))
            return;
        // The question waits for the user while replies keep arriving; a unit list renewed meanwhile
        // took the unit and its editors with it.
        if (Handler.UnitsGeneration() != generation) {
            Dialogs().ShowMessage(this,
                                  QStringLiteral("Nothing was sent: the unit list was renewed meanwhile."));
            return;
        }
    }
    const KeyChangeResult result = Handler.SendKeyChanges(UnitMac, UnitPassword, changes);
    if (!result.Ok()) {
        // Nothing went out: the editors stay as the user left them, and the user learns which
        // value the unit would not have understood.
        Dialogs().ShowMessage(this, RefusalText(*result.Refusal));
        return;
    }
    if (!result.Paced) {
        VisualsClass::ResetEditors(editors);
        Visuals().RefreshShown();
        return;
    }
    // Several packets, each sent once the unit acknowledged the one before: an editor is emptied
    // only when the packet carrying its value was acknowledged, so whatever did not arrive stays
    // typed in, ready to be sent again.
    statusBar()->showMessage(QStringLiteral("0 of %1 packets acknowledged").arg(result.PacketCount()));
    auto* watch = new QObject(this);
    const QString mac = UnitMac;
    connect(&Handler, &UnitConfigHandlerClass::keyChangePacketAcknowledged, watch,
            [this, mac, editors](const QString& written, int packet, const QList<int>& indexes) {
                if (written != mac)
                    return;
                QList<QPointer<QWidget>> done;
                for (const int index : indexes)
                    if (index >= 0 && index < editors.size())
                        done.append(editors.at(index));
                VisualsClass::ResetEditors(done);
                statusBar()->showMessage(QStringLiteral("%1 of %2 packets acknowledged")
                                             .arg(packet + 1)
                                             .arg(Handler.KeyChanges().Total()));
            });
    connect(&Handler, &UnitConfigHandlerClass::keyChangesFinished, watch,
            [this, mac, watch](const QString& written, int acknowledged, int total) {
                if (written != mac)
                    return;
                watch->deleteLater();
                statusBar()->showMessage(
                    QStringLiteral("%1 of %2 packets acknowledged").arg(acknowledged).arg(total));
                if (acknowledged == total)
                    Visuals().RefreshShown();
            });
}

void TFormUnitInfo::OnSetEpanIdClick() {
    Main.Transport().SendSerial(
        Bytes({0x10, 0x07, 0x08, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
}

void TFormUnitInfo::SendCommand(const QString& question, quint16 code) {
    if (Dialogs().Confirm(this, question))
        Handler.PostCommand(code);
}

void TFormUnitInfo::OnRebootClick() {
    SendCommand(QStringLiteral("Reboot ") + UnitTitle() + QLatin1Char('?'), KeyIds::COMMAND_REBOOT);
}

void TFormUnitInfo::OnResetNetworkClick() {
    SendCommand(NetworkResetQuestion(UnitTitle()), KeyIds::COMMAND_NETWORK_RESET);
}

void TFormUnitInfo::OnFindNewRepeaterClick() {
    // The search starts with erasing the network status, so it asks exactly what the network reset
    // asks; Cancel sends neither command.
    if (!Dialogs().Confirm(this, NetworkResetQuestion(UnitTitle())))
        return;
    Handler.PostCommand(KeyIds::COMMAND_NETWORK_RESET);
    Handler.PostCommand(KeyIds::COMMAND_FIND_REPEATER);
}

void TFormUnitInfo::OnFactoryResetClick() {
    SendCommand(QStringLiteral("Warning!!!\nDo you want to erase ALL settings of ") + UnitTitle() +
                    QLatin1Char('?'),
                KeyIds::COMMAND_FACTORY_RESET);
}

void TFormUnitInfo::OnSetMacClick() {
    const std::optional<QString> text = Dialogs().AskText(
        this, QStringLiteral("New Mac"), QStringLiteral("Enter MAC-address"), MacEntry::FIXED_PREFIX);
    if (!text.has_value())
        return;
    // The prefix is filled in when only the unit's own three pairs were typed; anything that is not
    // an address is explained rather than dropped without a word.
    QString problem;
    const std::optional<QString> mac = MacEntry::Parse(*text, problem);
    if (!mac.has_value()) {
        Dialogs().ShowMessage(this, QStringLiteral("Nothing was sent. ") + problem);
        return;
    }
    Handler.PostKeyString(KeyIds::KEY_MAC_ADDRESS, *mac);
}

void TFormUnitInfo::OnSendSerialDebugTextClick() {
    const std::optional<QString> text = Dialogs().AskText(
        this, QStringLiteral("Free debugtext"), QStringLiteral("Enter debugtext"), QStringLiteral(">"));
    if (!text.has_value() || text->isEmpty())
        return;
    Main.Transport().SendSerial(text->toLatin1() + QByteArray(1, '\r'));
}

void TFormUnitInfo::OnAutoRefreshClick() {
    AutoRefreshAction->setChecked(true);
    ManualRefreshAction->setChecked(false);
    RefreshCountdown = REFRESH_SECONDS;
}

void TFormUnitInfo::OnManualRefreshClick() {
    ManualRefreshAction->setChecked(true);
    AutoRefreshAction->setChecked(false);
    RefreshCountdown = 0;
}

void TFormUnitInfo::RefreshTimerTick() {
    if (RefreshCountdown <= 0)
        return;
    if (--RefreshCountdown > 0)
        return;
    WriteLog(QStringLiteral("RefreshTimer == 0"));
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr)
        return;
    if (unit->SocketType == UnitInfoClass::SOCKET_SERIAL) {
        RefreshCountdown = SERIAL_REFRESH_SECONDS;
        const KeyObjectClass* radioStatus = unit->FindKey(KeyIds::KEY_RADIO_STATUS);
        const bool running = radioStatus != nullptr && radioStatus->Value >= RADIO_STATUS_RUNNING;
        Main.Transport().SendSerial(running ? Bytes({0x13, 0x01, 0x00, 0x00})
                                            : Bytes({0x11, 0x0C, 0x00, 0x00}));
        return;
    }
    RefreshCountdown = REFRESH_SECONDS;
    // Only the request: the list is reprinted when the answer arrives.
    const KeyMenu menu = KeyMenuByName(Visuals().SelectedMenuCaption());
    Handler.RequestKeyGroup(menu == MENU_NONE ? KeyIds::GROUP_IP : KeyMenuRangeOf(menu).GroupId);
}

void TFormUnitInfo::CopyRowToClipboard(QTreeWidgetItem* row) {
    if (row == nullptr || row->parent() == nullptr)
        return;
    QGuiApplication::clipboard()->setText(row->text(SettingsTreeWidget::COLUMN_VALUE));
    statusBar()->showMessage(QStringLiteral("Copied: ") + row->text(SettingsTreeWidget::COLUMN_CAPTION),
                             3000);
}

void TFormUnitInfo::CopyValueOfRow(QTreeWidgetItem* row) {
    // Group rows have no value to copy.
    if (row == nullptr || row->parent() == nullptr)
        return;
    Visuals().CopyValueToEditor(row->text(SettingsTreeWidget::COLUMN_CAPTION),
                                row->text(SettingsTreeWidget::COLUMN_VALUE));
}
