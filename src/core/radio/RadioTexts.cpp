/*
 * Builds the display texts of radio devices: firmware date and version, RSSI, temperatures from
 * spec values, IEEE address hex, parent NWK and route status. Most texts are composed in
 * ShortText, a fixed 96-character stack buffer. Each Update function writes its result into an
 * IEEEObjectClass field through AssignTo, while the matching String or Text function returns the
 * same composition as a new QString. UpdateSensorSpecVariableString and
 * UpdateInputTemperatureString both write SpecVariableString, so whichever runs last sets it.
 */
#include "core/radio/RadioTexts.h"

#include "core/unit/IEEEObjectClass.h"
#include "core/unit/ValueConversions.h"

#include <QLatin1Char>

namespace {

constexpr uint8_t HW_NONE = 0;
constexpr uint8_t HW_UNDEFINED = 255;
constexpr uint8_t INPUT_TYPE_TEMPERATURE = 6;

const char HEX_DIGITS[] = "0123456789ABCDEF";

// Builds a short Latin-1 text on the stack. A device page refreshes every text of every device a few
// times a minute; most of them come out as they were, and then the field is left alone instead of
// being replaced by an equal copy.
class ShortText {
public:
    ShortText& operator<<(const char* text) {
        while (*text)
            Put(*text++);
        return *this;
    }
    ShortText& operator<<(char c) {
        Put(c);
        return *this;
    }
    // Each UTF-16 unit is cut to its low byte, which leaves characters up to U+00FF unchanged.
    ShortText& operator<<(const QString& text) {
        for (QChar c : text)
            Put(static_cast<char>(c.unicode() & 0xFF));
        return *this;
    }
    // Decimal, zero-padded to the width.
    ShortText& Number(int value, int width = 0) {
        char digits[12];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also handles INT_MIN without overflow.
        unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            Put('-');
        // Width counts digits only, and the sign goes before the zeros: Number(-5, 3) writes
        // "-005".
        for (int pad = count; pad < width; ++pad)
            Put('0');
        while (count > 0)
            Put(digits[--count]);
        return *this;
    }
    bool IsEmpty() const { return Length == 0; }
    void AssignTo(QString& field) const {
        const QLatin1String text(Buffer, Length);
        if (field != text)
            field = text;
    }
    QString ToString() const { return QString::fromLatin1(Buffer, Length); }

private:
    // Characters past the 96th are dropped, so an overlong text is cut short instead of
    // overrunning the buffer.
    void Put(char c) {
        if (Length < static_cast<qsizetype>(sizeof(Buffer)))
            Buffer[Length++] = c;
    }
    char Buffer[96];
    qsizetype Length = 0;
};

void RSSIText(ShortText& text, int8_t rssiBase, int8_t rssiDet) {
    // Both values at 0 count as no reading and give the dash placeholder.
    if (rssiBase == 0 && rssiDet == 0) {
        text << "Gateway: - dBm (0%) / Device: - dBm (0%)";
        return;
    }
    text << "Gateway: ";
    // No space goes between the number and the unit: a base of -60 writes "Gateway: -60dBm ("
    // followed by the Translate_IEEE_RSSI percentage.
    text.Number(rssiBase) << "dBm (";
    text.Number(Translate_IEEE_RSSI(rssiBase)) << "%) / Device: ";
    text.Number(rssiDet) << "dBm (";
    text.Number(Translate_IEEE_RSSI(rssiDet)) << "%)";
}

void Temperature(ShortText& text, uint16_t specVariable) {
    // Only the low byte counts, read as signed: 0x01FB keeps 0xFB, which is -5, and gives "-5C".
    text.Number(static_cast<int8_t>(specVariable & 0xFF)) << 'C';
}

void SensorText(ShortText& text, uint8_t sensorKind, uint16_t specVariable0) {
    // Sensor kinds 0-2 measure temperature; other kinds use spec_var for something else.
    if (sensorKind <= 2)
        Temperature(text, specVariable0);
}

void InputText(ShortText& text, const IEEEObjectClass& device) {
    if (device.InputTypes[0] == INPUT_TYPE_TEMPERATURE) {
        text << "In 1: ";
        Temperature(text, device.spec_var[0]);
    }
    if (device.InputTypes[1] == INPUT_TYPE_TEMPERATURE) {
        // The separator appears only after a first input, so two temperature inputs give "In 1:
        // 21C. In 2: -3C" and none gives an empty text.
        if (!text.IsEmpty())
            text << ". ";
        text << "In 2: ";
        Temperature(text, device.spec_var[1]);
    }
}

} // namespace

QString RadioProductName(int hardwareType) {
    // Hardware 0 and 255 get no name; a type the product lookup leaves unnamed shows "Unknown".
    if (hardwareType == HW_NONE || hardwareType == HW_UNDEFINED)
        return QString();
    const QString name = Q7ProductName(hardwareType);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

void UpdateFirmwareTexts(IEEEObjectClass& device) {
    // Hardware 0 leaves both texts as they were.
    if (device.HW == HW_NONE)
        return;
    if (device.HW == HW_UNDEFINED) {
        // A device without a hardware type reports no usable firmware date either.
        device.FirmwareDate.clear();
        return;
    }
    ShortText date;
    // A literal '2' precedes the year padded to three digits, so year values 0 to 999 give
    // four-digit years in the 2000s. Month and day are padded to two digits.
    date << '2';
    date.Number(device.SWYear, 3) << '-';
    date.Number(device.SWMonth, 2) << '-';
    date.Number(device.SWDay, 2);
    date.AssignTo(device.FirmwareDate);

    ShortText version;
    // SWHigh 1 and SWLow 12 give "<product> v1.12"; neither number is padded.
    version << RadioProductName(device.HW) << " v";
    version.Number(device.SWHigh) << '.';
    version.Number(device.SWLow);
    version.AssignTo(device.FirmwareVersion);
}

QString BuildRSSIString(int8_t rssiBase, int8_t rssiDet) {
    ShortText text;
    RSSIText(text, rssiBase, rssiDet);
    return text.ToString();
}

void UpdateRSSIString(IEEEObjectClass& device) {
    ShortText text;
    RSSIText(text, device.RSSIbase, device.RSSIdet);
    text.AssignTo(device.RSSIString);
}

QString TemperatureText(uint16_t specVariable) {
    ShortText text;
    Temperature(text, specVariable);
    return text.ToString();
}

QString SensorSpecVariableString(uint8_t sensorKind, uint16_t specVariable0) {
    ShortText text;
    SensorText(text, sensorKind, specVariable0);
    return text.ToString();
}

void UpdateSensorSpecVariableString(IEEEObjectClass& device, uint8_t sensorKind) {
    ShortText text;
    SensorText(text, sensorKind, device.spec_var[0]);
    text.AssignTo(device.SpecVariableString);
}

QString InputTemperatureString(const IEEEObjectClass& device) {
    ShortText text;
    InputText(text, device);
    return text.ToString();
}

void UpdateInputTemperatureString(IEEEObjectClass& device) {
    ShortText text;
    InputText(text, device);
    text.AssignTo(device.SpecVariableString);
}

QString IeeeAddressText(QByteArrayView bytes) {
    QString text;
    // Each byte gives two upper-case hex digits with no separators: bytes 0A FF give "0AFF", and
    // an empty view gives an empty text.
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += QLatin1Char(HEX_DIGITS[byte >> 4]);
        text += QLatin1Char(HEX_DIGITS[byte & 0x0F]);
    }
    return text;
}

QString IeeeSpacedText(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A space goes only between bytes, never in front, so the same bytes give "0A FF".
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1Char(HEX_DIGITS[byte >> 4]);
        text += QLatin1Char(HEX_DIGITS[byte & 0x0F]);
    }
    return text;
}

QString ParentNwkText(uint16_t nwk) {
    // The unit writes the gateway as 0xFFFF in parent lists; everywhere else the gateway is 0000.
    const uint16_t shown = nwk == 0xFFFF ? 0 : nwk;
    // The value is padded to four hex digits, then upper-cased: 0x1a2 gives "01A2".
    return QStringLiteral("%1").arg(shown, 4, 16, QLatin1Char('0')).toUpper();
}

QString RouteStatusText(uint8_t status) {
    switch (status) {
    case 0:
        return QStringLiteral("RT_INIT");
    case 1:
        return QStringLiteral("RT_ACTIVE");
    case 2:
        return QStringLiteral("RT_DISC");
    case 3:
        return QStringLiteral("RT_LINK_FAIL");
    case 4:
        return QStringLiteral("RT_REPAIR");
    default:
        // Unnamed codes show as two upper-case hex digits: 200 gives "0xC8".
        return QStringLiteral("0x") + QStringLiteral("%1").arg(status, 2, 16, QLatin1Char('0')).toUpper();
    }
}
