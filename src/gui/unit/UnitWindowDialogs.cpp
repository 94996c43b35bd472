/*
 * Gives the default answers to the unit window's questions with ordinary Qt modal boxes. Each call
 * blocks until the user closes its box and turns the box's result into a bool, an optional text or
 * a file name, so the window's logic sees only the answer.
 */
#include "gui/unit/UnitWindowDialogs.h"

#include "gui/unit/TFormPendingChanges.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

bool UnitWindowDialogs::Confirm(QWidget* parent, const QString& text) {
    // Cancel is the default button, so pressing Enter refuses, and any result other than OK gives
    // false.
    return QMessageBox::question(parent, QApplication::applicationName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

bool UnitWindowDialogs::ConfirmChanges(QWidget* parent, const QString& unitTitle,
                                       const QList<PendingChange>& changes) {
    TFormPendingChanges dialog(unitTitle, changes, parent);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> UnitWindowDialogs::AskSecret(QWidget* parent, const QString& caption,
                                                    const QString& prompt, const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Password, defaultText, &ok);
    // ok is false only when the box was cancelled; an accepted empty text still comes back as an
    // empty string, which is not the same as nothing.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> UnitWindowDialogs::AskText(QWidget* parent, const QString& caption,
                                                  const QString& prompt, const QString& defaultText) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void UnitWindowDialogs::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

QString UnitWindowDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}
