// The radio tree of a large network against a small one: building it must grow with the number of
// devices, not with its square (a 30-deep chain once meant 30 passes over every device per line).
// The goal: 700 devices in under 4 x the time of 100.
#include "core/radio/RadioTreeBuilder.h"
#include "core/unit/UnitInfoClass.h"
#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// A network as sites grow: a chain of repeaters 30 deep, the rest of the devices spread under the
// gateway and the repeaters, with names and firmware texts as the lines show them.
void FillNetwork(UnitInfoClass& unit, int devices) {
    for (int i = 0; i < devices; ++i) {
        const QString address = QStringLiteral("00124B00%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        IEEEObjectClass* d = unit.FindOrAddDevice(address);
        d->NWK = static_cast<uint16_t>(0x1000 + i);
        if (i < 30)
            d->ParentNWK = i == 0 ? 0 : static_cast<uint16_t>(0x1000 + i - 1);
        else
            d->ParentNWK = (i % 3 == 0) ? 0 : static_cast<uint16_t>(0x1000 + (i % 30));
        d->HW = i < 30 ? 2 : 1;
        d->Name = QStringLiteral("Detector %1").arg(i);
        d->FirmwareVersion = QStringLiteral("Q7 Smoke Detector v2.14");
        d->RSSIString = QStringLiteral("Gateway: -52dBm (68%) / Device: -61dBm (55%)");
        d->Resends = static_cast<uint16_t>(i % 50);
    }
}

void BuildRadioTree_Devices(benchmark::State& state) {
    UnitInfoClass unit(QStringLiteral("02-3C-A7-00-03-02"));
    FillNetwork(unit, static_cast<int>(state.range(0)));
    int lines = 0;
    for (auto _ : state) {
        const RadioTree tree = BuildRadioTree(unit);
        lines = tree.DeviceLines;
        benchmark::DoNotOptimize(tree.Lines.data());
    }
    state.counters["lines"] = lines;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BuildRadioTree_Devices)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

UNITSCOPE_BENCHMARK_MAIN();
