#!/usr/bin/env bash
# Builds Unitscope twice (a normal build with every warning an error, and an AddressSanitizer +
# UndefinedBehaviorSanitizer build of the tests) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-4}"

# Works on a fresh machine as the only command: install what is missing first (a no-op after).
scripts/install-deps.sh

# Code that clang-format would change fails the run before anything is built.
scripts/check-format.sh

# A compiler cache makes a rebuild from scratch (CI's every run) take minutes instead of the better
# part of an hour on a two-core machine. Paths are taken relative to this checkout, so clones in
# other folders share one cache.
LAUNCHER=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNITSCOPE_WERROR=ON "${LAUNCHER[@]}"
ninja -C build -j "$JOBS"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUNITSCOPE_WERROR=ON \
    -DUNITSCOPE_SANITIZE=ON -DUNITSCOPE_BENCH=OFF "${LAUNCHER[@]}"
ninja -C build-asan -j "$JOBS"
# Qt's own allocations that live until exit look like leaks to LeakSanitizer.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 --timeout 600)

# Fuzz smoke: every fuzz target for 30 s on its seeds (clang build in build-fuzz, two targets at a
# time), with a fixed seed. Longer runs: scripts/fuzz.sh SECONDS.
echo "== Fuzz smoke"
FUZZ_SEED=1 scripts/fuzz.sh 30

# Soak: the windows against a misbehaving simulator for 2 minutes; memory must stay flat.
echo "== Soak (2 minutes)"
BUILD=build scripts/soak.sh 2

# The Debian package: built from the normal build, unpacked and run from a scratch root, lintian.
echo "== Debian package"
packaging/test-package.sh build
