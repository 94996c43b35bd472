// The unit window and a unit that stays silent: a request to the open unit left without a reply
// for a few seconds is said in a plain line (a wrong password and a broken connection look the
// same from here), and the password every request carries follows the main window's box.
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/unit/PendingChanges.h"
#include "gui/unit/TFormUnitInfo.h"
#include "gui/unit/UnitWindowDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void TFormUnitInfo::WatchReplies() {
    NoAnswerTimer = new QTimer(this);
    NoAnswerTimer->setSingleShot(true);
    NoAnswerTimer->setInterval(NO_ANSWER_MS);
    connect(NoAnswerTimer, &QTimer::timeout, this, [this]() {
        if (Handler.CurrentUnit() == nullptr || Handler.CurrentUnit()->Mac != UnitMac)
            return;
        NoAnswerLine->setText(QStringLiteral("No answer from ") + UnitMac +
                              QStringLiteral(" \u2014 check the unit password or the connection"));
        NoAnswerLine->show();
    });
    // Every packet addressed to the open unit is a request it should answer; the clock runs from the
    // oldest one still unanswered, so steady polling cannot keep the line away.
    connect(&Handler, &UnitConfigHandlerClass::sendPacket, this,
            [this](const QByteArray& packet, quint8, const QString&) {
                if (UnitMac.isEmpty() || Handler.CurrentUnit() == nullptr || NoAnswerTimer->isActive() ||
                    ConfigEnvelopeClass::PacketMacText(packet) != UnitMac)
                    return;
                NoAnswerTimer->start();
            });
    const auto replied = [this](const UnitInfoClass* unit) {
        if (unit != nullptr && unit->Mac == UnitMac)
            ClearNoAnswer();
    };
    connect(&Handler, &UnitConfigHandlerClass::unitListChanged, this, replied);
    connect(&Handler, &UnitConfigHandlerClass::writeAcknowledged, this, replied);
    connect(&Handler, &UnitConfigHandlerClass::firmwareResponse, this, [this]() { ClearNoAnswer(); });
}

void TFormUnitInfo::ClearNoAnswer() {
    NoAnswerTimer->stop();
    NoAnswerLine->hide();
    NoAnswerLine->clear();
}

QString TFormUnitInfo::NoAnswerText() const {
    return NoAnswerLine->isHidden() ? QString() : NoAnswerLine->text();
}

void TFormUnitInfo::SetPasswordBox(QLineEdit* box) {
    if (PasswordBox != nullptr)
        disconnect(PasswordBox, nullptr, this, nullptr);
    PasswordBox = box;
    if (box != nullptr)
        connect(box, &QLineEdit::textChanged, this, &TFormUnitInfo::UsePasswordOfBox);
}

void TFormUnitInfo::UsePasswordOfBox() {
    const UnitInfoClass* unit = Handler.CurrentUnit();
    // Devices on the serial line take no unit password.
    if (PasswordBox == nullptr || unit == nullptr || unit->SocketType == UnitInfoClass::SOCKET_SERIAL)
        return;
    UnitPassword = PasswordBox->text();
    Handler.SetUnitPassword(UnitPassword);
}

void TFormUnitInfo::OnChangePasswordClick() {
    const UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr)
        return;
    const std::optional<QString> password =
        Dialogs().AskSecret(this, QStringLiteral("Unit password"),
                            QStringLiteral("Password for ") + PendingChanges::UnitTitle(*unit), UnitPassword);
    if (!password.has_value())
        return;
    // The main window's box is where the password lives; the window and the handler follow it.
    if (PasswordBox != nullptr)
        PasswordBox->setText(*password);
    UnitPassword = *password;
    Handler.SetUnitPassword(UnitPassword);
    // Asking again at once shows whether the unit takes it.
    OnRefreshClick();
}
