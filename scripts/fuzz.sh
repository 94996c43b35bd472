#!/usr/bin/env bash
# Runs every fuzz target of fuzz/ for SECONDS seconds each (two at a time) and prints the
# executions per target. Builds the clang fuzz build first (build-fuzz, or $BUILD_FUZZ).
#
#   scripts/fuzz.sh SECONDS [TARGET...]
#
# Each target starts from its seeds in fuzz/corpus/<target>/; what it finds on top goes to
# <build>/corpus/<target>/ (the seeds in the repository stay as they are), and an input that
# crashes to <build>/artifacts/<target>/. Exit 1 when any target crashed, hung or leaked; the
# failing input's path is printed, reproduce with `<build>/fuzz/<target> <input>`.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
BUILD="${BUILD_FUZZ:-build-fuzz}"
PARALLEL="${FUZZ_PARALLEL:-2}"

LAUNCHER=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNITSCOPE_FUZZ=ON \
        -DUNITSCOPE_TESTS=OFF -DUNITSCOPE_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
fi

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
    for seeds in fuzz/corpus/*/; do
        TARGETS+=("$(basename "$seeds")")
    done
fi
if ! ninja -C "$BUILD" -j "${JOBS:-2}" "${TARGETS[@]/#/fuzz/}" >"$BUILD/fuzz-build.log" 2>&1; then
    cat "$BUILD/fuzz-build.log" >&2
    echo "fuzz: the fuzz build failed" >&2
    exit 1
fi

# Leaks count as failures; UndefinedBehaviorSanitizer stops at the first finding.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

BUILD="$(realpath "$BUILD")"
run_one() {
    local target=$1 program="$BUILD/fuzz/$1" corpus="$BUILD/corpus/$1" artifacts="$BUILD/artifacts/$1/"
    local scratch="$BUILD/scratch/$1" seeds="$PWD/fuzz/corpus/$1"
    mkdir -p "$corpus" "$artifacts" "$scratch"
    # In a scratch folder: whatever an input makes a command open or write stays there.
    # -timeout: one input taking 10 s is a hang; -rss_limit_mb: growing past 2 GB is a failure.
    # FUZZ_SEED fixes the fuzzer's random choices (CI uses one, so a run can be repeated); 0 draws one.
    (cd "$scratch" && "$program" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -seed="${FUZZ_SEED:-0}" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$seeds") \
        >"$BUILD/fuzz-$target.log" 2>&1
}

declare -A STATUS
running=()
for target in "${TARGETS[@]}"; do
    if [ ! -x "$BUILD/fuzz/$target" ]; then
        echo "fuzz: no target $target in $BUILD/fuzz" >&2
        exit 2
    fi
    run_one "$target" &
    running+=("$!:$target")
    if [ ${#running[@]} -ge "$PARALLEL" ]; then
        entry="${running[0]}"
        running=("${running[@]:1}")
        if wait "${entry%%:*}"; then STATUS[${entry#*:}]=ok; else STATUS[${entry#*:}]=FAILED; fi
    fi
done
for entry in "${running[@]}"; do
    if wait "${entry%%:*}"; then STATUS[${entry#*:}]=ok; else STATUS[${entry#*:}]=FAILED; fi
done

failed=0
printf '%-22s %12s %10s %8s  %s\n' target executions "execs/s" corpus result
for target in "${TARGETS[@]}"; do
    log="$BUILD/fuzz-$target.log"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    corpus="$(find "$BUILD/corpus/$target" -type f | wc -l)"
    result="${STATUS[$target]}"
    if [ "$result" != ok ]; then
        failed=1
        crash="$(find "$BUILD/artifacts/$target" -type f -newer "$BUILD/fuzz/$target" | head -1)"
        result="FAILED ${crash:-see $log}"
    fi
    printf '%-22s %12s %10s %8s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$corpus" "$result"
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: a target failed; its log is $BUILD/fuzz-<target>.log" >&2
    exit 1
fi
