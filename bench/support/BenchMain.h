#pragma once

#include "core/app/DebugLog.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Runs the benchmarks the command line names (all by default) and gives main's exit status.
// Call it with the application object already made; the debug log should be off, since it is off
// in normal use after the first seconds and we measure the program, not the disk.
inline int RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// main() of a benchmark program without windows: an event loop for sockets and timers, the debug
// log off, then every benchmark.
#define UNITSCOPE_BENCHMARK_MAIN()                                                                           \
    int main(int argc, char** argv) {                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        DebugLog::instance().setCountdown(0);                                                                \
        return RunBenchmarks(argc, argv);                                                                    \
    }
