/*
 * Turns one device record's hardware type, timeout timer, RSSI and counters into the shape, size,
 * colours and texts of its map symbol. Each function reads only the record passed in, so its
 * result depends on nothing else.
 */
#include "core/map/MapSymbols.h"

#include "core/unit/IEEEObjectClass.h"
#include "core/unit/UnitInfoClass.h"
#include "core/unit/ValueConversions.h"

#include <QStringList>

namespace MapSymbols {

bool IsRepeater(const IEEEObjectClass& device) {
    return device.HW == 2 || device.HW == 6;
}

bool IsEndDevice(const IEEEObjectClass& device) {
    return device.HW == 1 || device.HW == 5;
}

bool IsRoundedBox(const IEEEObjectClass& device) {
    return device.HW == 6;
}

int SymbolSize(const IEEEObjectClass& device) {
    return IsRepeater(device) ? REPEATER_SIZE : DEVICE_SIZE;
}

int SignalPercent(const IEEEObjectClass& device) {
    return Translate_IEEE_RSSI(device.RSSIdet);
}

// A zero timeout timer means offline and wins over any signal. Otherwise 0-19 % is weak, 20-34 %
// fair and 35 % or more good, so 34 gives FAIR and 35 gives GOOD.
MapColor FillColor(const IEEEObjectClass& device) {
    if (device.TimeoutTimer == 0)
        return MapColors::OFFLINE;
    const int percent = SignalPercent(device);
    if (percent < 20)
        return MapColors::WEAK;
    return percent < 35 ? MapColors::FAIR : MapColors::GOOD;
}

// Same bands as the fill (under 20 weak, 20-34 fair, over 34 good) but with no offline grey, so a
// line keeps its signal colour while the device is timed out.
MapColor ParentLineColor(const IEEEObjectClass& device) {
    const int percent = SignalPercent(device);
    if (percent < 20)
        return MapColors::LINE_WEAK;
    return percent > 34 ? MapColors::LINE_GOOD : MapColors::LINE_FAIR;
}

// Parts always come in the order name, signal, resends, faults, whatever options are on. A device
// without a name shows its address, then " / ", then its NWK text.
QString LabelText(const IEEEObjectClass& device, const MapLabelOptions& options) {
    QStringList parts;
    if (options.Name)
        parts << (device.Name.isEmpty() ? device.Address + QStringLiteral(" / ") + NwkText(device.NWK)
                                        : device.Name);
    if (options.Signal)
        parts << QString::number(SignalPercent(device)) + QLatin1Char('%');
    if (options.Resends)
        parts << QString::number(device.Resends);
    if (options.Faults)
        parts << QString::number(device.ComErrors);
    return parts.join(QStringLiteral(". "));
}

QString HintText(const IEEEObjectClass& device) {
    return QStringLiteral("Name: ") + device.Name + QStringLiteral("\nNWK: ") + NwkText(device.NWK) +
           QStringLiteral("\nSignal: ") + QString::number(SignalPercent(device)) +
           QStringLiteral("%\nResends: ") + QString::number(device.Resends) + QStringLiteral("\nFaults: ") +
           QString::number(device.ComErrors) + QStringLiteral("\nJoins: ") + QString::number(device.Joins);
}

} // namespace MapSymbols
