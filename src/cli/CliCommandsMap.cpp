// The radio map on the command line: the same core layout and ".nwk" file the map window uses, so
// a script sees where every symbol lands and can write the layout file the window reads.
#include "cli/CliCommandsMap.h"

#include "cli/CliSession.h"
#include "core/app/MainClass.h"
#include "core/map/NwkFileClass.h"
#include "core/map/RadioNetworkLayout.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/radio/RadioCommandEncoder.h"
#include "core/unit/KeyIds.h"
#include "core/unit/UnitInfoClass.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Shown for an unknown word, or for an option given as the last word with no value after it.
const char* const MAP_USAGE = "map MAC [--size WxH] [--nwk FILE] [--hide-end-devices] [--save FILE]";
// Largest width or height --size accepts, in pixels.
constexpr int MAX_SIDE = 20000;

struct MapRequest {
    // Drawing size used when --size is not given.
    int Width = 1000;
    int Height = 700;
    QString NwkFile;
    QString SaveFile;
    bool HideEndDevices = false;
};

// The arguments after the MAC; false with the usage error.
bool ParseMapArguments(const QStringList& args, MapRequest& request, QString& error) {
    // Options may come in any order. A repeated option overwrites the earlier one. ++i consumes
    // the option's value, so "--save --nwk" saves to a file named "--nwk".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--hide-end-devices")) {
            request.HideEndDevices = true;
        } else if (arg == QLatin1String("--size") && hasValue) {
            // One to five digits on each side. "1200x800" gives 1200 by 800. "0x5" gives a width
            // of 0 and "30000x10" exceeds MAX_SIDE, so both are refused. "123456x1" fails to
            // match, becomes 0 and is refused.
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
            const QRegularExpressionMatch match = pattern.match(args.at(++i));
            const int w = match.hasMatch() ? match.captured(1).toInt() : 0;
            const int h = match.hasMatch() ? match.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) {
                error = QStringLiteral("--size needs WIDTHxHEIGHT in pixels, each from 1 to 20000");
                return false;
            }
            request.Width = w;
            request.Height = h;
        } else if (arg == QLatin1String("--nwk") && hasValue) {
            request.NwkFile = args.at(++i);
        } else if (arg == QLatin1String("--save") && hasValue) {
            request.SaveFile = args.at(++i);
        } else {
            error = QString::fromLatin1(MAP_USAGE);
            return false;
        }
    }
    return true;
}

} // namespace

// Parses only to report a usage error early; the parsed request is thrown away and rebuilt by
// ExecuteMap.
bool PrepareMap(CliContext& context) {
    MapRequest request;
    return ParseMapArguments(context.Args, request, context.UsageError);
}

bool ExecuteMap(CliContext& context) {
    CliSession& session = *context.Session;
    MapRequest request;
    QString error;
    // The result is ignored because PrepareMap has already refused these same arguments.
    ParseMapArguments(context.Args, request, error); // checked by PrepareMap
    UnitInfoClass* unit = session.OpenUnit(context.Mac);
    if (unit == nullptr)
        return false;
    UnitConfigHandlerClass& handler = session.Handler();
    if (!session.ReadList(KeyIds::KEY_IEEE_UNITS_PAGE,
                          [&handler] { return handler.RequestShortKey(KeyIds::KEY_IEEE_UNITS_PAGE, 0); }))
        return false;

    // The layout writes node positions into nodes. The area and hide flag are set before
    // CreateNetwork so it lays out for that size.
    MapNodeTable nodes;
    RadioNetworkLayout layout(nodes);
    layout.SetArea(request.Width, request.Height);
    layout.HideEndDevices = request.HideEndDevices;
    layout.CreateNetwork(*unit);
    // The window reads the unit's own file from the work folder when it opens; --nwk names another.
    QString nwk = request.NwkFile;
    if (nwk.isEmpty()) {
        const QString own =
            QDir(session.Main().WorkFolder()).filePath(NwkFileClass::DefaultFileName(unit->Mac));
        if (QFileInfo::exists(own))
            nwk = own;
    }
    // Positions from the file are applied to the layout before Redraw, so the table shows the
    // file's placements.
    if (!nwk.isEmpty() && !NwkFileClass::ReadFile(nwk, layout)) {
        session.Fail(CLI_EXIT_USAGE, QStringLiteral("Unable to read the layout file ") + nwk +
                                         QStringLiteral(" (not a readable file of at most 64 MiB)"));
        return false;
    }
    const MapDrawing drawing = layout.Redraw(*unit);

    // Indices of the devices that got a symbol; devices missing here are reported as not shown.
    QSet<int> shown;
    for (const MapSymbol& symbol : drawing.Symbols)
        shown.insert(symbol.Device);
    CliOutput output({QStringLiteral("Address"), QStringLiteral("Name"), QStringLiteral("NWK"),
                      QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Shown")});
    // The gateway row always comes first and is always shown, at the layout's gateway position.
    output.addRow({QString::fromLatin1(RadioAddress::GATEWAY), QStringLiteral("Gateway"), NwkText(0),
                   QString::number(layout.GatewayX), QString::number(layout.GatewayY),
                   QStringLiteral("Yes")});
    for (qsizetype i = 0; i < unit->Devices.size(); ++i) {
        const IEEEObjectClass& device = *unit->Devices.at(i);
        const MapNode* node = nodes.Find(device.Address);
        // A device with no node in the table reports 0,0.
        output.addRow({device.Address, device.Name, NwkText(device.NWK), QString::number(node ? node->X : 0),
                       QString::number(node ? node->Y : 0),
                       shown.contains(static_cast<int>(i)) ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
    // Saved only after the table is built. A failed save exits with the no-answer code and prints
    // no table.
    if (!request.SaveFile.isEmpty()) {
        QString reason;
        if (!NwkFileClass::WriteFile(request.SaveFile, NwkFileClass::Build(layout), reason)) {
            session.Fail(CLI_EXIT_NO_ANSWER, QStringLiteral("Unable to save file ") + request.SaveFile +
                                                 QStringLiteral(": ") + reason);
            return false;
        }
    }
    context.Output = output;
    return true;
}
