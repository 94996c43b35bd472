#pragma once

#include "core/protocol/UnitConfigHooks.h"

#include <QObject>
#include <QPointer>

class FirmwareUploadClass;
class SerialDeviceProtocolClass;
class UnitBackupClass;
class UnitRestoreClass;
class UnitConfigHandlerClass;

// The long exchanges with a unit that the config handler's replies and timer drive: the firmware
// upload, the settings backup and the settings restore. One lives beside each config handler (its
// child) and is installed as the handler's hooks, so the windows, the command line and the tests
// all reach the same state machines through Of(handler).
//
// The hooks the handler calls without naming a unit (a backup entry, a write acknowledgement) are
// not enough to tell the unit being backed up or restored from any other; the jobs therefore
// follow the handler's signals, which name the unit, and use the hooks for the timer.
class UnitJobsClass : public QObject, public UnitConfigHooks {
    Q_OBJECT
public:
    // The jobs of the handler, created and installed on first use.
    static UnitJobsClass& Of(UnitConfigHandlerClass& handler);
    ~UnitJobsClass() override;

    FirmwareUploadClass& Firmware() { return *Upload; }
    UnitBackupClass& Backup() { return *Backups; }
    UnitRestoreClass& Restore() { return *Restores; }
    // True while any of the three runs: a unit takes one of them at a time.
    bool Busy() const;

    // --- UnitConfigHooks ---
    bool BackupRunning() const override;
    int CheckBackupList(int id) override;
    bool RestoreRunning() const override;
    void FirmwareTimeoutTick() override;
    void RestoreCountdownTick() override;
    // A serial device is reached through the same hooks: they go to its protocol once it is set.
    void SetSerialProtocol(SerialDeviceProtocolClass* protocol);
    bool SerialRequestKeyGroup(quint16 group) override;
    bool SerialPostCommand(quint16 code) override;
    std::optional<KeyChangeResult> SerialSendKeyChanges(const QList<KeyChange>& changes) override;

private:
    explicit UnitJobsClass(UnitConfigHandlerClass& handler);

    UnitConfigHandlerClass& Handler;
    FirmwareUploadClass* Upload;
    UnitBackupClass* Backups;
    UnitRestoreClass* Restores;
    QPointer<SerialDeviceProtocolClass> Serial;
};
