/*
 * Gives each config handler one UnitJobsClass that owns its firmware upload, backup and restore
 * state machines and answers the handler's hooks by passing them on to those jobs. Of finds or
 * creates the instance as a direct QObject child of the handler, so it lives and dies with the
 * handler, and installs it as the handler's hooks. The timer ticks and backup checks then reach
 * the three jobs through it. Serial hooks go to a protocol set later with SetSerialProtocol, or
 * report that nothing was sent while none is set.
 */
#include "core/protocol/UnitJobsClass.h"

#include "core/backup/UnitBackupClass.h"
#include "core/backup/UnitRestoreClass.h"
#include "core/protocol/FirmwareUploadClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/serial/SerialDeviceProtocolClass.h"

UnitJobsClass& UnitJobsClass::Of(UnitConfigHandlerClass& handler) {
    // Only direct children are searched, so a UnitJobsClass further down the object tree is never
    // taken for this handler's; every call after the first returns the instance the first one
    // made.
    auto* jobs = handler.findChild<UnitJobsClass*>(QString(), Qt::FindDirectChildrenOnly);
    if (jobs == nullptr) {
        jobs = new UnitJobsClass(handler);
        handler.SetHooks(jobs);
    }
    return *jobs;
}

// The QObject parent is the handler, which is what lets Of find this object again; the three jobs
// are built here, in the order their members are declared.
UnitJobsClass::UnitJobsClass(UnitConfigHandlerClass& handler)
    : QObject(&handler), Handler(handler), Upload(new FirmwareUploadClass(handler, this)),
      Backups(new UnitBackupClass(handler, this)), Restores(new UnitRestoreClass(handler, this)) {}

// The hooks are cleared only while the handler still points at this object, so hooks installed in
// its place are left as they are.
UnitJobsClass::~UnitJobsClass() {
    if (&Handler.Hooks() == this)
        Handler.SetHooks(nullptr);
}

bool UnitJobsClass::Busy() const {
    return Upload->Running() || Backups->Running() || Restores->Running();
}

bool UnitJobsClass::BackupRunning() const {
    return Backups->Running();
}

int UnitJobsClass::CheckBackupList(int id) {
    return Backups->CheckBackupList(id);
}

bool UnitJobsClass::RestoreRunning() const {
    return Restores->Running();
}

// The handler's one-second timer drives the upload timeout and the backup's per-item timeout
// through this single hook.
void UnitJobsClass::FirmwareTimeoutTick() {
    Upload->FirmwareTimeoutTick();
    // The backup's per-item timeout runs on the same tick.
    Backups->TimeoutTick();
}

void UnitJobsClass::RestoreCountdownTick() {
    Restores->RestoreCountdownTick();
}

void UnitJobsClass::SetSerialProtocol(SerialDeviceProtocolClass* protocol) {
    Serial = protocol;
}

bool UnitJobsClass::SerialRequestKeyGroup(quint16 group) {
    // Serial is a QPointer, so a protocol object that has been deleted reads as null here and the
    // call reports false instead of reaching it.
    return Serial != nullptr && Serial->RequestKeyGroup(group);
}

bool UnitJobsClass::SerialPostCommand(quint16 code) {
    return Serial != nullptr && Serial->PostCommand(code);
}

// No protocol gives no result at all, which callers can tell apart from a result listing refused
// changes.
std::optional<KeyChangeResult> UnitJobsClass::SerialSendKeyChanges(const QList<KeyChange>& changes) {
    if (Serial == nullptr)
        return std::nullopt;
    return Serial->SendKeyChanges(changes);
}
