// The radio map window, offscreen: opening the map of a network (layout, lines, labels and the
// first paint) and one step of dragging a symbol (its own lines and label moved and repainted).
// Goals: opening 700 devices within 8 x opening 100; a drag step on 700 within 2 x one on 100.
//
// Needs the windows library; runs offscreen.
#include "core/app/DebugLog.h"
#include "core/app/MainClass.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/unit/UnitInfoClass.h"
#include "gui/map/TFormRadioNetwork.h"
#include "support/BenchMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QString MAC = QStringLiteral("02-3C-A7-00-03-02");

// A network like a big site's: repeaters in a tree three levels deep, detectors under them, some
// detectors with a second parent and a few whose parent is gone.
struct Tool {
    explicit Tool(int devices) {
        MainClass::Options options;
        options.WorkDir = WorkDir.path();
        options.Udp.LocalPort = 0;
        Main = std::make_unique<MainClass>(options);
        Main->CreateTransport();
        UnitInfoClass* unit = Main->ConfigHandler().FindOrCreateUnit(MAC, QStringLiteral("127.0.0.3"));
        const int repeaters = std::max(3, devices / 10);
        for (int i = 0; i < devices; ++i) {
            IEEEObjectClass& d = *unit->FindOrAddDevice(
                QStringLiteral("00124B00%1").arg(i + 1, 8, 16, QLatin1Char('0')).toUpper());
            d.NWK = static_cast<uint16_t>(0x1000 + i);
            const bool repeater = i < repeaters;
            d.HW = repeater ? 2 : static_cast<uint8_t>(1 + i % 2 * 2);
            d.ParentNWK = repeater ? (i < 3 ? 0 : static_cast<uint16_t>(0x1000 + (i - 3) / 3))
                                   : static_cast<uint16_t>(0x1000 + i % repeaters);
            if (!repeater && i % 5 == 0)
                d.ParentList = {d.ParentNWK, static_cast<uint16_t>(0x1000 + (i + 1) % repeaters)};
            if (i % 97 == 0 && !repeater)
                d.ParentNWK = 0x7777;
            d.TimeoutTimer = i % 9 == 0 ? 0 : 3600;
            d.RSSIdet = static_cast<int8_t>(-40 - i % 50);
            d.Name = QStringLiteral("Detector %1").arg(i);
        }
    }
    QTemporaryDir WorkDir;
    std::unique_ptr<MainClass> Main;
};

void Open(TFormRadioNetwork& map) {
    map.OptionBox(QStringLiteral("Name"))->setChecked(true);
    map.ShowNetwork(MAC);
    map.View()->viewport()->grab(); // the first paint, done now rather than by the event loop
}

void Map_Open(benchmark::State& state) {
    Tool tool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TFormRadioNetwork map(*tool.Main);
        Open(map);
        state.PauseTiming();
        map.close();
        state.ResumeTiming();
    }
}
BENCHMARK(Map_Open)->Arg(100)->Arg(700)->Unit(benchmark::kMillisecond);

void Map_DragStep(benchmark::State& state) {
    Tool tool(static_cast<int>(state.range(0)));
    TFormRadioNetwork map(*tool.Main);
    Open(map);
    QApplication::processEvents();
    // A repeater near the middle: lines to its parent and from its children move with it.
    const UnitInfoClass& unit = *tool.Main->ConfigHandler().FindUnit(MAC);
    const QString key = unit.Devices.at(4)->Address;
    const QPointF start = map.Symbol(key)->pos();
    map.Mouse().DragStarted(key, start);
    int step = 0;
    for (auto _ : state) {
        ++step;
        map.Mouse().DragMoved(key, start + QPointF(step % 40, step % 30));
        QApplication::processEvents(); // the scene reports its change and the view repaints that part
    }
    map.Mouse().DragEnded(key);
    state.counters["lines"] = map.LineCount();
}
BENCHMARK(Map_DragStep)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugLog::instance().setCountdown(0);
    return RunBenchmarks(argc, argv);
}
