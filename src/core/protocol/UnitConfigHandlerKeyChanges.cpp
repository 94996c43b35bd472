// The "Send New Settings" part of UnitConfigHandlerClass: a change set that fits one packet goes at
// once; one that needs several goes one packet per acknowledgement of the unit being written.
#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/protocol/UnitConfigHooks.h"
#include "core/unit/UnitInfoClass.h"

// On refusal the result carries a Refusal. The checks run in turn: unknown MAC, serial unit, a
// change set already running, planning, then a running restore. Every refusal before the planning
// step leaves Sequence untouched.
KeyChangeResult UnitConfigHandlerClass::SendKeyChanges(const QString& mac, const QString& password,
                                                       const QList<KeyChange>& changes) {
    WriteLog(QStringLiteral("SendKeyChanges(). Mac: ") + mac);
    UnitInfoClass* unit = FindUnit(mac);
    if (unit == nullptr) {
        WriteLog(QStringLiteral("SendKeyChanges(): no unit with this MAC. Nothing sent."));
        KeyChangeResult result;
        result.Refusal = KeyChangeRefusal{0, QString(), QStringLiteral("no unit with the MAC ") + mac};
        return result;
    }
    if (unit->SocketType == UnitInfoClass::SOCKET_SERIAL) {
        // A hook that returns no result falls through to the serial refusal.
        if (std::optional<KeyChangeResult> serial = InstalledHooks->SerialSendKeyChanges(changes))
            return *serial;
        RefuseSerial();
        KeyChangeResult result;
        result.Refusal = KeyChangeRefusal{0, QString(), QStringLiteral("Not sent: serial device")};
        return result;
    }
    if (Sequence.Running) {
        KeyChangeResult result;
        result.Refusal = KeyChangeRefusal{0, QString(),
                                          QStringLiteral("the previous settings are still being sent (") +
                                              Sequence.ProgressText() + QLatin1Char(')')};
        WriteLog(QStringLiteral("SendKeyChanges(): still sending. Nothing sent."));
        return result;
    }

    QList<KeyChangePacketPlan> plans;
    // PlanPackets fills plans and the result. A failed plan is returned as it stands.
    KeyChangeResult result = KeyChangeEncoder::PlanPackets(password, changes, plans);
    if (!result.Ok())
        return result;
    // A single packet may still go while a restore runs.
    if (plans.size() > 1 && RestoreRunning()) {
        // Its acknowledgements could not be told apart from the restore's.
        KeyChangeResult refused;
        refused.Refusal = KeyChangeRefusal{
            0, QString(), QStringLiteral("a restore is running; send the settings after it")};
        return refused;
    }
    // SendNextKeyChangePacket reads everything it needs from Sequence, so the sequence is filled
    // before the first send.
    Sequence.Mac = mac;
    Sequence.Password = password;
    Sequence.Changes = changes;
    Sequence.Plans = plans;
    Sequence.PacketChanges = result.PacketChanges;
    Sequence.Sent = 0;
    Sequence.Acknowledged = 0;
    Sequence.Running = true;
    result.Paced = plans.size() > 1;
    // SendNextKeyChangePacket returns nothing, so failure shows only as an unchanged Sent count.
    const qsizetype before = Sequence.Sent;
    SendNextKeyChangePacket();
    if (Sequence.Sent == before) {
        Sequence = KeyChangeSequence{};
        result.Refusal =
            KeyChangeRefusal{0, QString(), QStringLiteral("the write packet could not be built")};
        return result;
    }
    // Only the first packet lands in the result. Later packets go out from KeyChangeAcknowledged.
    result.Packets.append(LastKeyChangePacket);
    // One packet needs no pacing: it is out, and the caller treats it as today.
    if (!result.Paced)
        Sequence = KeyChangeSequence{};
    return result;
}

void UnitConfigHandlerClass::SendNextKeyChangePacket() {
    UnitInfoClass* unit = FindUnit(Sequence.Mac);
    // The unit is looked up again each time. When ClearUnits has destroyed the record, nothing is
    // sent.
    if (unit == nullptr || Sequence.Sent >= Sequence.Total())
        return;
    const QByteArray packet =
        KeyChangeEncoder::BuildPlannedPacket(EnvelopeBuilder, Sequence.Mac, Sequence.Password,
                                             Sequence.Changes, Sequence.Plans.at(Sequence.Sent), LastInput);
    if (packet.isEmpty())
        return;
    ++Sequence.Sent;
    // Each packet sent restarts the acknowledgement timeout.
    Sequence.Countdown = KeyChangeSequence::ACK_TIMEOUT_SECONDS;
    LastKeyChangePacket = packet;
    const quint8 carrier =
        unit->SocketType == UnitInfoClass::SOCKET_TCP ? UnitInfoClass::SOCKET_TCP : UnitInfoClass::SOCKET_UDP;
    Q_EMIT sendPacket(packet, carrier, unit->RemoteIP);
}

void UnitConfigHandlerClass::KeyChangeAcknowledged(const UnitInfoClass& unit) {
    // Only the unit being written, and only for a packet that is out and not yet acknowledged.
    if (!Sequence.Running || unit.Mac != Sequence.Mac || Sequence.Acknowledged >= Sequence.Sent)
        return;
    // The post-increment yields the index of the packet being acknowledged. With Acknowledged at
    // 0, index is 0 and the counter becomes 1.
    const int index = Sequence.Acknowledged++;
    const QString mac = Sequence.Mac;
    // A receiver of the signal may clear the units or cancel the set, so both the generation and
    // Running are checked afterwards.
    const quint64 generation = Generation;
    Q_EMIT keyChangePacketAcknowledged(mac, index, Sequence.PacketChanges.at(index));
    if (Generation != generation || !Sequence.Running)
        return;
    // With Total 3, the third acknowledgement makes Acknowledged 3 and the set finishes.
    if (Sequence.Acknowledged >= Sequence.Total()) {
        FinishKeyChanges();
        return;
    }
    const int sent = Sequence.Sent;
    SendNextKeyChangePacket();
    if (Sequence.Sent == sent)
        FinishKeyChanges(); // the next packet could not go: stop here and say how far it got
}

void UnitConfigHandlerClass::CancelKeyChanges() {
    if (Sequence.Running)
        FinishKeyChanges();
}

void UnitConfigHandlerClass::FinishKeyChanges() {
    // The copy is taken before the reset, so receivers of keyChangesFinished find the handler idle
    // and can start a new set.
    const KeyChangeSequence finished = Sequence;
    Sequence = KeyChangeSequence{};
    if (finished.Acknowledged < finished.Total())
        WriteLog(QStringLiteral("SendKeyChanges(): ") + finished.ProgressText());
    Q_EMIT keyChangesFinished(finished.Mac, finished.Acknowledged, finished.Total());
}

void UnitConfigHandlerClass::KeyChangeTick() {
    // Pre-decrement: with a timeout of N, the Nth tick after a packet went out reaches 0 and ends
    // the set.
    if (!Sequence.Running || --Sequence.Countdown > 0)
        return;
    WriteLog(QStringLiteral("SendKeyChanges(): no acknowledgement within ") +
             QString::number(KeyChangeSequence::ACK_TIMEOUT_SECONDS) + QStringLiteral(" s"));
    FinishKeyChanges();
}
