#pragma once

#include "core/protocol/KeyChangeEncoder.h"

#include <QList>
#include <QtGlobal>
#include <optional>

// Where the longer-running exchanges plug into the config handler: backup and restore (driven by
// replies and write acknowledgements), the firmware upload timeout, and the serial device protocol
// (which replaces the packet requests for a unit reached over a serial port). Every default does
// nothing, so the handler works the same with or without an implementation installed: no backup
// or restore is ever running and serial units get no requests.
class UnitConfigHooks {
public:
    virtual ~UnitConfigHooks() = default;

    // --- backup: a list of items still to be downloaded ---
    virtual bool BackupRunning() const { return false; }
    // An entry (or a finished device or zone list) arrived for the backup item id; 1 when it
    // completed the first item, else 0.
    virtual int CheckBackupList(int /*id*/) { return 0; }
    // After every config response that did not ask for a further list page itself.
    virtual void RequestNextBackupItem() {}

    // --- restore: items written one packet at a time ---
    virtual bool RestoreRunning() const { return false; }
    // A write acknowledgement arrived while a restore is running.
    virtual void PurgeRestoreItems() {}

    // --- the handler's 1-second timer, in this order before the radio polling ---
    virtual void FirmwareTimeoutTick() {}
    virtual void RestoreCountdownTick() {}

    // --- serial devices (SocketType 2): their own frames instead of config packets ---
    // Each returns false when no serial device protocol is installed: nothing was sent, and the
    // handler says so instead of reporting a request that never left.
    virtual bool SerialRequestKeyGroup(quint16 /*group*/) { return false; }
    virtual bool SerialPostCommand(quint16 /*code*/) { return false; }
    // Validates and sends the changes as serial write frames; the result says what was refused.
    // Nothing (no result at all) when no serial protocol is installed.
    virtual std::optional<KeyChangeResult> SerialSendKeyChanges(const QList<KeyChange>& /*changes*/) {
        return std::nullopt;
    }
};
