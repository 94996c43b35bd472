/*
 * Runs a firmware upload as a state machine driven by the unit's answers. InitFlashHandler takes a
 * copy of the file, records the unit's MAC and sends the start entry. Each answer from the
 * handler's firmwareResponse signal moves the upload on by one step: start, then data packets 0 to
 * Packets-1, then done. FirmwareTimeoutTick counts the time since the last accepted step down to a
 * timeout. Finish is the single exit: it sets the final state, stops the countdown and emits
 * finished, after which Running is false and any further answer is dropped.
 */
#include "core/protocol/FirmwareUploadClass.h"

#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/protocol/ByteWriter.h"
#include "core/protocol/ConfigEnvelopeClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

namespace {

// The response status is the first 16-bit value of the entries area, and the acknowledged packet
// number is the 16-bit value after it.
constexpr int RESPONSE_STATUS_OFFSET = CONFIG_ENTRIES_OFFSET;
constexpr int RESPONSE_PACKET_OFFSET = CONFIG_ENTRIES_OFFSET + 2;

// Four uppercase hex digits with leading zeros: 0x1a gives "001A".
QString Hex4(quint16 value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

FirmwareUploadClass::FirmwareUploadClass(UnitConfigHandlerClass& handler, QObject* parent)
    : QObject(parent), Handler(handler) {
    connect(&handler, &UnitConfigHandlerClass::firmwareResponse, this,
            &FirmwareUploadClass::HandleFirmwareResponse);
}

bool FirmwareUploadClass::Running() const {
    return Phase == State::WaitingStart || Phase == State::Sending || Phase == State::WaitingFinal;
}

int FirmwareUploadClass::Percent(qint64 sent, qint64 size) {
    if (size <= 0)
        return 0;
    // A size of 0 or less gives 0 rather than dividing by zero; 512 of 2048 bytes gives 25.
    return static_cast<int>(sent * 100 / size);
}

quint16 FirmwareUploadClass::EntryKey() const {
    return Firmware.Kind == FirmwareFileInfo::RADIO_FIRMWARE ? KeyIds::KEY_RADIO_FIRMWARE_UPLOAD
                                                             : KeyIds::KEY_UNIT_FIRMWARE_UPLOAD;
}

bool FirmwareUploadClass::InitFlashHandler(const FirmwareFileInfo& file, QString* reason) {
    auto refuse = [&](const QString& why) {
        WriteLog(QStringLiteral("InitFlashHandler Error"));
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (Running())
        return refuse(QStringLiteral("A firmware upload to %1 is still running.").arg(TargetMac));
    // Bytes must match Size, so an info refused by Inspect, which carries a Size but no Bytes,
    // never starts an upload.
    if (!file.Accepted || file.Bytes.isEmpty() || file.Bytes.size() != file.Size ||
        file.Size > FirmwareFileClass::MAX_FILE_BYTES)
        return refuse(file.Reason.isEmpty() ? QStringLiteral("Wrong firmware file") : file.Reason);
    UnitInfoClass* unit = Handler.CurrentUnit();
    if (unit == nullptr)
        return refuse(QStringLiteral("No unit is open."));

    // From here on the call returns true even if the start entry cannot be sent; that failure
    // arrives through finished with Failed.
    Firmware = file;
    TargetMac = unit->Mac;
    Packets = file.PacketCount();
    InFlight = -1;
    Acknowledged = 0;
    WriteLog(QStringLiteral("InitFlashHandler. TotalFlashFileSize: ") + QString::number(file.Size) +
             QStringLiteral(". NrOfFlashFilePackets: ") + QString::number(Packets) +
             QStringLiteral(". FlashFileChecksum: 0x") + Hex4(file.Checksum));
    // The phase and the 20-second countdown are set before the start entry goes out, so its answer
    // and its timeout both find the upload waiting for it.
    Phase = State::WaitingStart;
    TimeoutSeconds = STEP_TIMEOUT_SECONDS;
    Q_EMIT started(file.Size, Packets);
    Q_EMIT statusChanged(QStringLiteral("Sending firmware info..."));
    if (!SendFirmwareStart())
        Finish(State::Failed, QStringLiteral("The firmware start could not be sent."));
    return true;
}

void FirmwareUploadClass::Abort() {
    if (!Running())
        return;
    WriteLog(QStringLiteral("Firmware upload aborted. Packet in flight: ") + QString::number(InFlight));
    // Finish sets the Aborted state, so Running turns false and every later answer hits the first
    // filter of HandleFirmwareResponse.
    Finish(State::Aborted, QStringLiteral("Firmware update aborted"));
}

QByteArray FirmwareUploadClass::StartEntry() const {
    // Value layout: step (2 bytes), size (4), checksum (2), which is 8 bytes for a unit; a radio
    // file adds its three version bytes and a 0, making 12.
    ByteWriter value(12);
    value.writeU16BE(STEP_START);
    value.writeU32BE(static_cast<quint32>(Firmware.Size));
    value.writeU16BE(Firmware.Checksum);
    if (Firmware.Kind == FirmwareFileInfo::RADIO_FIRMWARE) {
        for (const quint8 number : Firmware.RadioVersion)
            value.writeU8(number);
        value.writeU8(0);
    }
    return ConfigEnvelopeClass::KeyEntry(EntryKey(), value.bytes());
}

QByteArray FirmwareUploadClass::DataEntry(int packetNumber) const {
    // The offset is computed in 64 bits; with at most 65,536 packets the packet number still fits
    // the 16-bit field written below.
    const qint64 offset = static_cast<qint64>(packetNumber) * FirmwareFileClass::PACKET_BYTES;
    // Gives an empty entry for a number outside the file, and SendEntry then refuses to send it.
    if (packetNumber < 0 || offset >= Firmware.Bytes.size())
        return {};
    // The last packet may be short: a Size of 2049 makes packet 2 a single byte.
    const QByteArray chunk = Firmware.Bytes.mid(offset, FirmwareFileClass::PACKET_BYTES);
    ByteWriter value(4 + chunk.size());
    value.writeU16BE(STEP_DATA);
    value.writeU16BE(static_cast<quint16>(packetNumber));
    value.writeBytes(chunk);
    return ConfigEnvelopeClass::KeyEntry(EntryKey(), value.bytes());
}

QByteArray FirmwareUploadClass::DoneEntry() const {
    ByteWriter value(2);
    value.writeU16BE(STEP_DONE);
    return ConfigEnvelopeClass::KeyEntry(EntryKey(), value.bytes());
}

bool FirmwareUploadClass::StillTheSameUnit() {
    // Requests go to the current unit; should another unit have been opened meanwhile, the rest
    // of this file must not go there.
    UnitInfoClass* unit = Handler.CurrentUnit();
    // A null unit also ends the upload as Failed.
    if (unit != nullptr && unit->Mac == TargetMac)
        return true;
    Finish(State::Failed,
           QStringLiteral("Firmware update stopped: the unit %1 is no longer open").arg(TargetMac));
    return false;
}

bool FirmwareUploadClass::SendEntry(const QByteArray& entry, const char* errorLine) {
    // The error line is logged both for an entry that could not be built and for a request the
    // handler refused.
    if (entry.isEmpty() || !Handler.RequestKeys(entry, CONFIG_WRITE)) {
        WriteLog(QLatin1String(errorLine));
        return false;
    }
    return true;
}

bool FirmwareUploadClass::SendFirmwareStart() {
    WriteLog(QStringLiteral("SendFirmwareStart. FirmwareLength: ") + QString::number(Firmware.Size) +
             QStringLiteral(". FirmwareChecksum: 0x") + Hex4(Firmware.Checksum));
    return SendEntry(StartEntry(), "SendFirmwareStart Error");
}

bool FirmwareUploadClass::SendFirmwareData(int packetNumber) {
    const qint64 left = Firmware.Size - static_cast<qint64>(packetNumber) * FirmwareFileClass::PACKET_BYTES;
    WriteLog(QStringLiteral("SendFirmwareData. FirmwarePacketNr: ") + QString::number(packetNumber) +
             QStringLiteral(". FirmwarePacketLength: ") +
             QString::number(std::min<qint64>(left, FirmwareFileClass::PACKET_BYTES)));
    // InFlight is set before the send, so only an acknowledgement naming this packet is accepted.
    InFlight = packetNumber;
    return SendEntry(DataEntry(packetNumber), "SendFirmwareData Error");
}

bool FirmwareUploadClass::SendFirmwareDone() {
    WriteLog(QStringLiteral("SendFirmwareDone"));
    return SendEntry(DoneEntry(), "SendFirmwareDone Error");
}

void FirmwareUploadClass::HandleFirmwareResponse(const QByteArray& packet) {
    // Answers are filtered by MAC as well as by Running, so an answer from another unit never
    // advances this upload.
    if (!Running() || ConfigEnvelopeClass::PacketMacText(packet) != TargetMac) {
        WriteLog(QStringLiteral("Firmware Response ignored: no upload to this unit is running"));
        return;
    }
    ByteReader reader(packet);
    reader.seek(RESPONSE_STATUS_OFFSET);
    const quint16 status = reader.readU16BE();
    // The status and packet number lie inside the payload, before its checksum.
    const int payloadEnd = CONFIG_LENGTH_OFFSET + ConfigEnvelopeClass::PayloadLength(packet);
    // An answer whose payload ends before the status field is dropped, even though a status was
    // read from the buffer.
    if (reader.hasError() || payloadEnd < RESPONSE_STATUS_OFFSET + 2) {
        WriteLog(QStringLiteral("Firmware Response too short. Ignored."));
        return;
    }
    switch (status) {
    case FIRMWARE_START_OK:
        if (Phase != State::WaitingStart) {
            WriteLog(QStringLiteral("Firmware Response: FIRMWARE_START_OK not expected now. Ignored."));
            return;
        }
        WriteLog(QStringLiteral("Firmware Response: FIRMWARE_START_OK"));
        // The unit is checked again before each send; if another unit is open, Finish ends the
        // upload and nothing more is sent.
        if (!StillTheSameUnit())
            return;
        Phase = State::Sending;
        TimeoutSeconds = STEP_TIMEOUT_SECONDS;
        Q_EMIT statusChanged(QStringLiteral("Uploading new firmware..."));
        if (!SendFirmwareData(0))
            Finish(State::Failed, QStringLiteral("Firmware packet 0 could not be sent."));
        return;
    case FIRMWARE_DATA_OK: {
        reader.seek(RESPONSE_PACKET_OFFSET);
        const int number = reader.readU16BE();
        if (reader.hasError() || payloadEnd < RESPONSE_PACKET_OFFSET + 2) {
            WriteLog(QStringLiteral("Firmware Response: FIRMWARE_DATA_OK without a packet number. Ignored."));
            return;
        }
        // A duplicated or late acknowledgement names a packet other than InFlight and is dropped,
        // so no packet is sent twice.
        if (Phase != State::Sending || number != InFlight) {
            WriteLog(QStringLiteral("Firmware Response: FIRMWARE_DATA_OK for packet ") +
                     QString::number(number) + QStringLiteral(" while packet ") + QString::number(InFlight) +
                     QStringLiteral(" is in flight. Ignored."));
            return;
        }
        WriteLog(QStringLiteral("Firmware Response: FIRMWARE_DATA_OK. LastSentFirmwarePacket: ") +
                 QString::number(number));
        if (!StillTheSameUnit())
            return;
        const int next = number + 1;
        // Capped at the file size: with Size 2049 and packet 2 acknowledged, 3 × 1024 = 3072
        // becomes 2049.
        Acknowledged =
            std::min<qint64>(static_cast<qint64>(next) * FirmwareFileClass::PACKET_BYTES, Firmware.Size);
        // The next packet leaves before the progress is shown: the unit works on it while the
        // windows redraw, instead of every packet waiting for them.
        TimeoutSeconds = STEP_TIMEOUT_SECONDS;
        // After the last acknowledged packet, done is sent instead of data, and InFlight is
        // cleared so that no further data acknowledgement matches.
        if (next >= Packets) {
            // The unit still has to check and store the file: "done" gets its 20 seconds too.
            Phase = State::WaitingFinal;
            InFlight = -1;
            if (!SendFirmwareDone()) {
                Finish(State::Failed, QStringLiteral("The end of the firmware could not be sent."));
                return;
            }
        } else if (!SendFirmwareData(next)) {
            Finish(State::Failed, QStringLiteral("Firmware packet %1 could not be sent.").arg(next));
            return;
        }
        Q_EMIT progress(next, Acknowledged, Firmware.Size, Percent(Acknowledged, Firmware.Size));
        if (Running() && next >= Packets)
            Q_EMIT statusChanged(QStringLiteral("Firmware sent"));
        return;
    }
    case FIRMWARE_UPDATE_OK:
        if (Phase != State::WaitingFinal) {
            WriteLog(
                QStringLiteral("Firmware Response: FIRMWARE_UPDATE_OK before the end was sent. Ignored."));
            return;
        }
        WriteLog(QStringLiteral("Firmware Response: FIRMWARE_UPDATE_OK"));
        Finish(State::Updated, QStringLiteral("Firmware updated!"));
        return;
    case FIRMWARE_UPDATE_CHKERROR:
        // A unit may refuse the start itself (it cannot take that size) or the finished file; a
        // checksum error in the middle of the packets answers nothing that was asked.
        if (Phase != State::WaitingFinal && Phase != State::WaitingStart) {
            WriteLog(QStringLiteral("Firmware Response: FIRMWARE_UPDATE_CHKERROR while sending. Ignored."));
            return;
        }
        WriteLog(QStringLiteral("Firmware Response: FIRMWARE_UPDATE_CHKERROR"));
        Finish(State::ChecksumError, QStringLiteral("Firmware update ERROR"));
        return;
    default:
        WriteLog(QStringLiteral("Firmware Response: unknown status ") + QString::number(status) +
                 QStringLiteral(". Ignored."));
        return;
    }
}

void FirmwareUploadClass::FirmwareTimeoutTick() {
    // Finish sets the counter to 0, so ticks after the upload has ended do nothing; each accepted
    // step resets it to 20.
    if (TimeoutSeconds <= 0)
        return;
    --TimeoutSeconds;
    if (TimeoutSeconds == 0 && Running()) {
        WriteLog(QStringLiteral("Firmware update timeout"));
        Finish(State::TimedOut, QStringLiteral("Firmware update timeout"));
    }
}

void FirmwareUploadClass::Finish(State state, const QString& text) {
    // Every final state sits outside the three states Running accepts, so after this no answer or
    // tick acts on the upload.
    Phase = state;
    TimeoutSeconds = 0;
    InFlight = -1;
    Q_EMIT finished(state, text);
}
