#pragma once

#include <QString>
#include <cstdint>

class IEEEObjectClass;

// How one device looks on the radio map: shape, size, fill, label and hint. The map window draws
// these; the command line and the tests read them without a screen.
struct MapColor {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const MapColor&) const = default;
};

namespace MapColors {
inline constexpr MapColor BACKGROUND{131, 131, 131};
inline constexpr MapColor OFFLINE{128, 128, 128};
inline constexpr MapColor WEAK{255, 0, 0};
inline constexpr MapColor FAIR{255, 192, 0};
inline constexpr MapColor GOOD{146, 208, 80};
inline constexpr MapColor LABEL{166, 202, 240};
inline constexpr MapColor LQI_LABEL{176, 255, 208};
inline constexpr MapColor NEIGHBOR_LINE{0, 0, 255};
inline constexpr MapColor LINE_WEAK{255, 0, 0};
inline constexpr MapColor LINE_FAIR{255, 165, 0};
inline constexpr MapColor LINE_GOOD{0, 128, 0};
} // namespace MapColors

// The label parts a technician switched on.
struct MapLabelOptions {
    bool Name = false;
    bool Signal = false;
    bool Resends = false;
    bool Faults = false;
};

namespace MapSymbols {
inline constexpr int GATEWAY_WIDTH = 30;
inline constexpr int GATEWAY_HEIGHT = 45;
inline constexpr int REPEATER_SIZE = 30;
inline constexpr int DEVICE_SIZE = 20;
// A label's top sits this far above its symbol's top.
inline constexpr int LABEL_RISE = 20;

// Repeaters (hardware 2 and 6) relay for others; hardware 1 and 5 are end devices.
bool IsRepeater(const IEEEObjectClass& device);
bool IsEndDevice(const IEEEObjectClass& device);
// Hardware 6 is drawn as a rounded box, every other device as a circle.
bool IsRoundedBox(const IEEEObjectClass& device);
int SymbolSize(const IEEEObjectClass& device);
int SignalPercent(const IEEEObjectClass& device);
// Grey while offline, else red, orange or green by signal.
MapColor FillColor(const IEEEObjectClass& device);
// The colour of a device's lines to its parents, by signal.
MapColor ParentLineColor(const IEEEObjectClass& device);
// The switched-on parts joined by ". "; empty (label hidden) when none is on.
QString LabelText(const IEEEObjectClass& device, const MapLabelOptions& options);
QString HintText(const IEEEObjectClass& device);
} // namespace MapSymbols
