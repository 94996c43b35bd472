#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UnitConfigHandlerClass;
class UnitInfoClass;

// "Address Config" ("IEEE Configuration"): one device's name, zone and, for two-input devices, its
// two input types. "Save" checks every field first and sends nothing when one is refused (the
// dialog stays open with what was typed); otherwise each change goes in a request of its own and
// the device list is refreshed. The device is looked up again at "Save", so a device that vanished
// meanwhile is never written to.
class TFormIEEE : public QDialog {
    Q_OBJECT
public:
    explicit TFormIEEE(UnitConfigHandlerClass& handler, QWidget* parent = nullptr);

    void Open(UnitInfoClass& unit, const QString& address);
    void Save();

    const QString& Address() const { return DeviceAddress; }
    QLineEdit* NameEdit() const { return Name; }
    QLineEdit* ZoneEdit() const { return Zone; }
    QLabel* ZoneNameLabel() const { return ZoneName; }
    QLabel* StatusLabel() const { return Status; }
    QComboBox* InputTypeBox(int index) const { return index == 0 ? Input1 : Input2; }
    QPushButton* SaveButton() const { return SaveBtn; }

    std::function<void(QWidget*, const QString&)> ShowMessage;

Q_SIGNALS:
    // Changes were sent; the device list asks for the devices again.
    void saved();

private:
    void UpdateZoneName();
    UnitInfoClass* Unit() const;

    UnitConfigHandlerClass& Handler;
    QString UnitMac;
    QString DeviceAddress;
    QLabel* AddressLabel = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Zone = nullptr;
    QLabel* ZoneName = nullptr;
    QLabel* Status = nullptr;
    QLabel* Input1Label = nullptr;
    QLabel* Input2Label = nullptr;
    QComboBox* Input1 = nullptr;
    QComboBox* Input2 = nullptr;
    QPushButton* SaveBtn = nullptr;
};
