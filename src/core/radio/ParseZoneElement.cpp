/*
 * Decodes one element of a zone record, given as a type, a declared length and the raw bytes, into
 * the matching field of a ZoneObjectClass. Text fields take the bytes as Latin-1 and output fields
 * go through OutputRef::FromBytes. Numeric fields read a big-endian 16-bit value or a single byte.
 * A type not in the switch changes nothing, so the zone keeps what earlier elements set.
 */
#include "core/radio/ParseZoneElement.h"

#include "core/protocol/ByteReader.h"
#include "core/unit/ZoneObjectClass.h"

#include <QString>
#include <algorithm>

void ParseZoneElement(ZoneObjectClass& zone, int type, int length, const QByteArray& value) {
    // Only the declared length is used, limited to the bytes present: a length of 5 with 3 bytes
    // uses 3, and a negative length uses none.
    const QByteArray bytes = value.first(std::clamp<qsizetype>(length, 0, value.size()));
    // A number shorter than its width leaves the field as it was.
    const auto u16 = [&](uint16_t& field) {
        // Each read builds a new reader over the element's bytes, so anything past the number's
        // width is ignored: 0x01 0x2C 0x99 sets a 16-bit field to 300.
        ByteReader reader(bytes);
        const quint16 number = reader.readU16BE();
        // ok() fails when the bytes run out, as with a single byte for a 16-bit field, and the
        // field then keeps its earlier value.
        if (reader.ok())
            field = number;
    };
    const auto u8 = [&](uint8_t& field) {
        ByteReader reader(bytes);
        const quint8 number = reader.readU8();
        if (reader.ok())
            field = number;
    };

    switch (type) {
    case ZONE_ELEMENT_NAME:
        zone.Name = QString::fromLatin1(bytes);
        break;
    case ZONE_ELEMENT_AREA_ID:
        zone.AreaID = QString::fromLatin1(bytes);
        break;
    case ZONE_ELEMENT_ACTIVATION_OUTPUT:
        zone.ActivationOutput = OutputRef::FromBytes(bytes);
        break;
    case ZONE_ELEMENT_ALARM_OUTPUT_1:
        zone.AlarmOutputs[0] = OutputRef::FromBytes(bytes);
        break;
    case ZONE_ELEMENT_ALARM_OUTPUT_2:
        zone.AlarmOutputs[1] = OutputRef::FromBytes(bytes);
        break;
    case ZONE_ELEMENT_FAULT_OUTPUT_1:
        zone.FaultOutputs[0] = OutputRef::FromBytes(bytes);
        break;
    case ZONE_ELEMENT_FAULT_OUTPUT_2:
        zone.FaultOutputs[1] = OutputRef::FromBytes(bytes);
        break;
    case ZONE_ELEMENT_ALARM_OUTPUT_RELOAD_TIME:
        u16(zone.AlarmOutputReloadTime);
        break;
    case ZONE_ELEMENT_FAULT_OUTPUT_RELOAD_TIME:
        u16(zone.FaultOutputReloadTime);
        break;
    case ZONE_ELEMENT_ZONE_CONTROL_DELAY_RELOAD_TIME:
        u16(zone.ZoneControlDelayReloadTime);
        break;
    case ZONE_ELEMENT_ALARM_LOOKUP_RELOAD_TIME:
        u16(zone.AlarmLookupReloadTime);
        break;
    case ZONE_ELEMENT_TWO_SECTION:
        u8(zone.TwoSection);
        break;
    case ZONE_ELEMENT_AUTO_ACK:
        u8(zone.AutoAck);
        break;
    case ZONE_ELEMENT_OUTPUT_DELAY:
        u8(zone.OutputDelay);
        break;
    case ZONE_ELEMENT_ACTIVATE_ALL_SIRENS:
        u8(zone.ActivateAllSirens);
        break;
    case ZONE_ELEMENT_STATUS:
        u8(zone.Status);
        break;
    default:
        break; // newer firmware may report fields this program does not know
    }
}
