// Radio map layout files (".nwk") as the map reads them: every line applied to the layout and its
// node table, then the layout written out again and that read back, as a save after a load does.
//
// Input: two bytes for the drawing area (width and height in units of 8 pixels, at least 1), then
// the file.
#include "FuzzSupport.h"
#include "core/map/MapNodeTable.h"
#include "core/map/NwkFileClass.h"
#include "core/map/RadioNetworkLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int width = (data[0] + 1) * 8;
    const int height = (data[1] + 1) * 8;
    const QByteArray file = FuzzBytes(data + 2, size - 2);

    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(width, height);
    NwkFileClass::Parse(file, layout);
    const QByteArray saved = NwkFileClass::Build(layout);

    MapNodeTable reloadedNodes;
    RadioNetworkLayout reloaded(reloadedNodes);
    reloaded.SetArea(width, height);
    const NwkFileClass::ReadResult again = NwkFileClass::Parse(saved, reloaded);
    // What the map writes it can always read: no line of its own file is refused.
    if (again.LinesSkipped != 0)
        __builtin_trap();
    NwkFileClass::DecodeText(file);
    return 0;
}
