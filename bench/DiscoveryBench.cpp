// A scan of N simulated units over loopback UDP, everything in one process as in the tool: from
// "Scan for units" (the unit list emptied, the discovery broadcast sent) to the moment the last
// unit's record exists. The per-unit cost should stay flat: N = 1,000 may take at most twelve
// times as long as N = 100.
#include "core/app/DebugLog.h"
#include "core/protocol/UnitConfigHandlerClass.h"
#include "core/transport/CommunicationClass.h"
#include "sim/SimSite.h"
#include "support/BenchMain.h"
#include "support/LargeSite.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Gives up on a round when the replies stop coming (they were dropped).
constexpr int ROUND_TIMEOUT_MS = 10000;

struct ScanRig {
    SimSite Site;
    std::unique_ptr<LoopbackScanner> Tool;
    QString Error;

    explicit ScanRig(int units) {
        for (int i = 0; i < units; ++i)
            Site.AddUnit(LargeSiteUnit(i));
        Site.Recorder().setKeepInMemory(false);
        if (!Site.Start(LargeSiteNetworkOptions(), &Error))
            return;
        Site.SetRadioClockEnabled(false);
        Tool = std::make_unique<LoopbackScanner>(Site.UnitUdpPort());
        if (!Tool->Bound)
            Error = QStringLiteral("the tool's UDP endpoint did not bind");
    }

    // One scan (the unit list emptied, the discovery broadcast sent); false when not every unit was
    // heard in time.
    bool Scan(int units) { return Tool->Scan(units, ROUND_TIMEOUT_MS); }
};

void Discovery_ScanLoopbackUnits(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    ScanRig rig(units);
    if (!rig.Error.isEmpty()) {
        state.SkipWithError(rig.Error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!rig.Scan(units)) {
            const std::string message = "only " + std::to_string(rig.Tool->Handler->Units().size()) + " of " +
                                        std::to_string(units) + " units were heard: replies were dropped";
            state.SkipWithError(message.c_str());
            return;
        }
    }
    state.counters["units"] = units;
    state.counters["units/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * units, benchmark::Counter::kIsRate);
}
BENCHMARK(Discovery_ScanLoopbackUnits)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

UNITSCOPE_BENCHMARK_MAIN()
