/*
 * Writes a restore plan into the open unit one packet at a time. StartRestore writes the network
 * layout at once, then SendNextRestoreItems joins the entries of Plan.GroupSize(Next) items,
 * starting at Next, into one write request. OnWriteAcknowledged advances Next past that packet,
 * but only for an acknowledgement from the unit with the saved MAC, and then sends the next
 * packet. RestoreCountdownTick resends the same packet when its countdown runs out. Finish clears
 * the in-flight state and emits finished, and Active gates every handler.
 */
#include "core/backup/UnitRestoreClass.h"

#include "core/app/DebugLog.h"
#include "core/map/NwkFileClass.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/MacText.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"

UnitRestoreClass::UnitRestoreClass(UnitConfigHandlerClass& handler, QObject* parent)
    : QObject(parent), Handler(handler) {
    connect(&handler, &UnitConfigHandlerClass::writeAcknowledged, this,
            &UnitRestoreClass::OnWriteAcknowledged);
    connect(&handler, &UnitConfigHandlerClass::unitsCleared, this, [this] {
        // Reports how far the restore got, counted by Next, since only whole acknowledged packets
        // are counted.
        if (Active)
            Finish(Outcome::Cancelled,
                   QStringLiteral("Restore cancelled: the unit list was cleared (%1 of %2 items written)")
                       .arg(Next)
                       .arg(TotalItems));
    });
}

bool UnitRestoreClass::IsOtherUnitsFile(const QByteArray& fileMac, const QString& unitMac) {
    // Compared as six bytes, so "02-3c-a7..." and "02:3C:A7..." are the same unit.
    return fileMac.size() != MAC_BYTES || fileMac != MacTextToBytes(unitMac);
}

bool UnitRestoreClass::StartRestore(const RestorePlanClass& plan, QString* reason) {
    auto refuse = [&](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (Active)
        return refuse(QStringLiteral("A restore of %1 is still running.").arg(Mac));
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr)
        return refuse(QStringLiteral("No unit is open."));
    if (unit->SocketType == UnitInfoClass::SOCKET_SERIAL)
        return refuse(QStringLiteral("Settings of a serial device cannot be restored."));
    WriteLog(QStringLiteral("Restore Unit. MAC: ") + unit->Mac);
    Plan = plan;
    Mac = unit->Mac;
    // The map layout is the workstation's own file: it is written back at once, whatever the unit
    // answers.
    if (!plan.NetworkLayout.isEmpty()) {
        QString why;
        if (NwkFileClass::WriteLayoutLines(NwkFileClass::WorkFolder(), Mac, plan.NetworkLayout, why))
            WriteLog(QStringLiteral("Network layout restored: ") + NwkFileClass::DefaultFileName(Mac));
        else
            WriteLog(QStringLiteral("Network layout not restored: ") + why);
    }
    TotalItems = static_cast<int>(plan.Items.size());
    Next = 0;
    InFlight = 0;
    Tries = 0;
    PacketCount = 0;
    Active = true;
    Q_EMIT progress(0, TotalItems, QStringLiteral("Restoring unit: 0 / ") + QString::number(TotalItems));
    // An empty plan ends at once: Done when nothing was refused, Partial otherwise.
    if (TotalItems == 0) {
        Finish(plan.Refused.isEmpty() ? Outcome::Done : Outcome::Partial,
               plan.Refused.isEmpty() ? QStringLiteral("Restoring unit done!")
                                      : QStringLiteral("Restoring unit: nothing could be written"));
        return true;
    }
    SendNextRestoreItems();
    return true;
}

void UnitRestoreClass::Cancel() {
    if (!Active)
        return;
    WriteLog(QStringLiteral("Restore cancelled"));
    Finish(Outcome::Cancelled,
           QStringLiteral("Restore cancelled (%1 of %2 items written)").arg(Next).arg(TotalItems));
}

void UnitRestoreClass::SendNextRestoreItems() {
    WriteLog(QStringLiteral("SendNextRestoreItems"));
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr || unit->Mac != Mac) {
        Finish(Outcome::Failed,
               QStringLiteral("Restore stopped: the unit %1 is no longer open (%2 of %3 items written)")
                   .arg(Mac)
                   .arg(Next)
                   .arg(TotalItems));
        return;
    }
    const int count = Plan.GroupSize(Next);
    QByteArray entries;
    for (int i = Next; i < Next + count; ++i)
        entries += Plan.Items[i].Entries;
    // Sets InFlight to the item count sent, which is exactly how far the acknowledgement will
    // advance Next.
    InFlight = count;
    Countdown = COUNTDOWN_SECONDS;
    // Tries counts sends of the current packet and is reset by its acknowledgement; PacketCount
    // counts every send, resends included.
    ++Tries;
    ++PacketCount;
    WriteLog(QStringLiteral("Sending ") + QString::number(count) + QStringLiteral(" keys"));
    // A packet that could not be sent still counts down and is sent again on timeout.
    if (!Handler.RequestKeys(entries, CONFIG_WRITE))
        WriteLog(QStringLiteral("Restore: packet not sent"));
}

void UnitRestoreClass::OnWriteAcknowledged(UnitInfoClass* unit) {
    if (!Active || InFlight == 0 || unit == nullptr || unit->Mac != Mac)
        return;
    WriteLog(QStringLiteral("PurgeRestoreItems"));
    for (int i = Next; i < Next + InFlight; ++i)
        WriteLog(QStringLiteral("Deleting: ") + Plan.Items[i].Name);
    Next += InFlight;
    InFlight = 0;
    Countdown = 0;
    Tries = 0;
    const QString position = QString::number(Next) + QStringLiteral(" / ") + QString::number(TotalItems);
    WriteLog(QStringLiteral("FormRestoreProgress: ") + position);
    // The next packet leaves before the progress is shown, so the unit works on it while the
    // window redraws.
    const bool more = Next < TotalItems;
    if (more)
        SendNextRestoreItems();
    Q_EMIT progress(Next, TotalItems, QStringLiteral("Restoring unit: ") + position);
    // Active is checked again because a progress handler may have called Cancel, which already
    // finished the run.
    if (!Active || more)
        return; // more to come, or cancelled from the progress handler
    WriteLog(QStringLiteral("Restore Finished"));
    Finish(Plan.Refused.isEmpty() ? Outcome::Done : Outcome::Partial,
           Plan.Refused.isEmpty()
               ? QStringLiteral("Restoring unit done!")
               : QStringLiteral("Restoring unit done, %1 item(s) refused").arg(Plan.Refused.size()));
}

void UnitRestoreClass::RestoreCountdownTick() {
    // Countdown is 0 after an acknowledgement, so late ticks do nothing.
    if (!Active || InFlight == 0 || Countdown <= 0)
        return;
    if (--Countdown > 0)
        return;
    // The first send sets Tries to 1; timeouts at 1 and 2 resend, and a timeout at 3 ends the run,
    // giving three sends in all.
    if (Tries < MAX_SENDS) {
        WriteLog(QStringLiteral("RestoreUnitTimer == 0. Retries: ") + QString::number(Tries));
        SendNextRestoreItems();
        return;
    }
    WriteLog(QStringLiteral("Restore timeout error"));
    Finish(Outcome::TimedOut,
           QStringLiteral("Restoring unit: Timeout... (%1 of %2 items written)").arg(Next).arg(TotalItems));
}

void UnitRestoreClass::Finish(Outcome outcome, const QString& text) {
    // Active is cleared before the signal, so handlers of finished see Running() false and may
    // start another restore.
    Active = false;
    InFlight = 0;
    Countdown = 0;
    Tries = 0;
    Q_EMIT finished(outcome, text);
}
