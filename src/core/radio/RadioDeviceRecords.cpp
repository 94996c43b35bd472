// The device list part of RadioPayloadsClass: ParseIEEEUnits and its record layouts.
#include "core/app/DebugLog.h"
#include "core/protocol/ByteReader.h"
#include "core/radio/RadioPayloadWindow.h"
#include "core/radio/RadioPayloadsClass.h"
#include "core/radio/RadioTexts.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

namespace {

constexpr quint8 EXTENDED_INFO = 0xFE;
constexpr quint8 EXTENDED_PAYLOAD = 0xFD;
constexpr char NAME_END = 0x1F;
constexpr quint8 SELECTOR_NOTHING_MORE = 0x1E;
constexpr quint8 SELECTOR_NO_MINI_BLOCK = 0x80;
constexpr int PARENT_LIST_ON_WIRE = 4;
constexpr int IEEE_ADDRESS_SIZE = 8;

// Building a log line costs more than parsing a record; skip it while nothing would be written.
bool LogActive() {
    return DebugLog::instance().countdown() > 0;
}

bool Read(ByteReader& reader, quint8& field) {
    const quint8 value = reader.readU8();
    if (reader.ok())
        field = value;
    return reader.ok();
}

bool Read(ByteReader& reader, quint16& field) {
    const quint16 value = reader.readU16BE();
    if (reader.ok())
        field = value;
    return reader.ok();
}

// The name runs from the reader's position to the next 0x1F within the reader's bytes. False (and
// the name and the reader left as they were) when there is no 0x1F before the end.
bool ReadName(ByteReader& reader, QString& name) {
    const qsizetype start = reader.position();
    const QByteArrayView received = reader.readViewUntil(NAME_END);
    if (reader.atEnd()) {
        reader.seek(start);
        return false;
    }
    reader.skip(1);
    // A refreshed device usually keeps its name: compare before building a new text.
    const QLatin1String text(received.data(), received.size());
    if (name != text)
        name = text;
    return true;
}

// Two-input devices show the temperatures of their inputs instead of the sensor reading.
void RebuildInputText(IEEEObjectClass& device) {
    if (device.HW == 5 || device.HW == 6)
        UpdateInputTemperatureString(device);
}

} // namespace

int RadioPayloadsClass::ParseIEEEUnits(UnitInfoClass& unit, int length, const QByteArray& value) {
    const QByteArray payload = RadioPayloadWindow(value, length);
    WriteLog(QStringLiteral("ParseIEEEUnits. KeyLen: ") + QString::number(length) +
             QStringLiteral(". First Pos: ") + QString::number(RadioPayloadFirstPos(payload)));
    // An empty page is the unit's way of saying the list is complete.
    if (payload.isEmpty())
        return BackupStepResult(unit, KeyIds::KEY_IEEE_UNITS_PAGE);

    try {
        ByteReader reader(payload);
        int lastPos = -1;
        do {
            if (!ParseDeviceRecord(unit, reader, lastPos))
                break;
        } while (reader.remaining() > 5);

        int result = 0;
        // Position 0xFFFF has no successor: asking for 0 would empty the list and start over.
        if (lastPos > 0 && lastPos < 0xFFFF) {
            Q_EMIT requestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, static_cast<quint16>(lastPos + 1));
            result = NEXT_PAGE_REQUESTED;
        } else {
            result = BackupStepResult(unit, KeyIds::KEY_IEEE_UNITS_PAGE);
        }
        Q_EMIT devicesChanged(unit.Mac);
        return result;
    } catch (...) {
        WriteLog(QStringLiteral("ParseIEEEUnits Error"));
        return 0;
    }
}

bool RadioPayloadsClass::ParseDeviceRecord(UnitInfoClass& unit, ByteReader& reader, int& lastPos) {
    const qsizetype start = reader.position();
    if (reader.remaining() < DEVICE_BASE_SIZE) {
        WriteLog(QStringLiteral("ParseIEEEUnits. Record runs past the end of the payload. Offset: ") +
                 QString::number(start));
        return false;
    }

    // The base part is all there, so its fields are read without further checks.
    const quint16 pos = reader.readU16BE();
    IEEEObjectClass& device = *unit.FindOrAddDevice(IeeeAddressText(reader.readView(IEEE_ADDRESS_SIZE)));
    device.NWK = reader.readU16BE();
    device.ParentNWK = reader.readU16BE();
    device.ZigbeeStatus = reader.readU8();
    device.RSSIbase = static_cast<int8_t>(reader.readU8());
    device.RSSIdet = static_cast<int8_t>(reader.readU8());
    UpdateRSSIString(device);
    device.Battery = reader.readU16BE();
    const quint32 timeoutHigh = reader.readU8();
    device.TimeoutTimer = (timeoutHigh << 16) | reader.readU16BE();
    device.Resends = reader.readU16BE();
    device.PollTime = reader.readU16BE();
    device.EndPoint = reader.readU8();
    const quint8 sensorKind = reader.readU8();
    device.spec_var[0] = reader.readU16BE();
    UpdateSensorSpecVariableString(device, sensorKind);
    device.HW = reader.readU8();
    device.SWHigh = reader.readU8();
    device.SWLow = reader.readU8();
    device.SWYear = reader.readU8();
    device.SWMonth = reader.readU8();
    device.SWDay = reader.readU8();
    UpdateFirmwareTexts(device);
    lastPos = pos;

    // The next byte only selects an extension; any other value already starts the next record.
    if (reader.atEnd())
        return true;
    const quint8 selector = reader.peekU8();
    if (selector == EXTENDED_INFO) {
        WriteLog(QStringLiteral("ParseIEEEUnits. Extended info"));
        reader.skip(1);
        bool complete = true;
        ParseExtendedInfo(device, reader, complete);
        RebuildInputText(device);
        if (!complete)
            WriteLog(QStringLiteral("ParseIEEEUnits. Record runs past the end of the payload. Offset: ") +
                     QString::number(start));
        return complete;
    }
    if (selector == EXTENDED_PAYLOAD) {
        WriteLog(QStringLiteral("ParseIEEEUnits. Extended payload info"));
        reader.skip(1);
        quint8 blockLength = 0;
        if (!Read(reader, blockLength)) {
            WriteLog(QStringLiteral("ParseIEEEUnits. Record runs past the end of the payload. Offset: ") +
                     QString::number(start));
            return false;
        }
        // The block says how long it is; the next record starts there whatever was read inside.
        const bool whole = reader.canRead(blockLength);
        ParseExtendedPayload(device, reader.subReader(whole ? blockLength : reader.remaining()));
        RebuildInputText(device);
        if (!whole) {
            WriteLog(QStringLiteral("ParseIEEEUnits. Record runs past the end of the payload. Offset: ") +
                     QString::number(start));
            return false;
        }
    }
    return true;
}

void RadioPayloadsClass::ParseExtendedInfo(IEEEObjectClass& device, ByteReader& reader, bool& complete) {
    complete = Read(reader, device.ZoneID) && Read(reader, device.Disabled) &&
               Read(reader, device.InputTypes[0]) && Read(reader, device.InputTypes[1]) &&
               Read(reader, device.AlarmStatus) && Read(reader, device.spec_var[1]) &&
               ReadName(reader, device.Name);
}

void RadioPayloadsClass::ParseExtendedPayload(IEEEObjectClass& device, ByteReader reader) {
    // Reads stay inside the block: a field that the block's length does not cover belongs to the
    // next record and is not taken.
    quint8 selector = 0;
    bool complete = Read(reader, device.ZoneID) && Read(reader, device.Disabled) &&
                    Read(reader, device.AlarmStatus) && Read(reader, device.Power) &&
                    ReadName(reader, device.Name) && Read(reader, selector);
    if (complete && selector != SELECTOR_NOTHING_MORE) {
        if (selector < SELECTOR_NO_MINI_BLOCK) {
            complete = Read(reader, device.InputTypes[0]) && Read(reader, device.InputTypes[1]) &&
                       Read(reader, device.spec_var[1]);
            if (complete && LogActive())
                WriteLog(QStringLiteral("ParseIEEEUnits. Mini payload. Type0: ") +
                         QString::number(device.InputTypes[0]) + QStringLiteral(". Type1: ") +
                         QString::number(device.InputTypes[1]) + QStringLiteral(". Spec0: ") +
                         QString::number(device.spec_var[0]) + QStringLiteral(". Spec1: ") +
                         QString::number(device.spec_var[1]));
        }
        if (complete && selector != 0) {
            complete = Read(reader, device.ComErrors);
            // Parent slots and the join counter are optional: only what the block covers is read.
            for (int i = 0; complete && i < PARENT_LIST_ON_WIRE && reader.remaining() >= 2; ++i)
                Read(reader, device.ParentList[static_cast<std::size_t>(i)]);
            if (complete && reader.remaining() >= 2)
                Read(reader, device.Joins);
        }
    }
    if (!complete)
        WriteLog(QStringLiteral("ParseIEEEUnits. Extended payload cut short. Address: ") + device.Address);
}
