#pragma once

#include "core/protocol/KeyChangeEncoder.h"

#include <QDialog>

class QComboBox;
class QLabel;

// "Set keys on selected…": one key of the settings menus and its new value, chosen once for every
// selected unit. The value is offered as the key's editor offers it (Yes/No, the option texts, or
// free text) and checked once when OK is pressed: a value the key cannot take keeps the dialog
// open with the reason, and nothing is sent.
class BulkSetKeysDialog : public QDialog {
    Q_OBJECT
public:
    BulkSetKeysDialog(int unitCount, const QString& password, QWidget* parent = nullptr);

    // The change as the key's editor would hand it to "Send New Settings".
    KeyChange Change() const;
    // Chooses the key by id (for tests and for starting from a key); false when it is not offered.
    bool SelectKey(quint16 keyId);
    void SetValueText(const QString& text);

    void accept() override;

private:
    void OnKeyChosen();

    QString Password;
    QComboBox* KeyBox = nullptr;
    QComboBox* ValueBox = nullptr;
    QLabel* Problem = nullptr;
};
