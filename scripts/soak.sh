#!/usr/bin/env bash
# Soak run: the program's windows (offscreen) work against the simulator for MINUTES minutes while
# the simulated units drop or damage about one reply in ten. The unit window stays open on the
# wireless gateway with auto refresh, the device list is downloaded again and again, the units are
# scanned for every 30 s and a simulated serial device stays attached.
#
# Every minute it prints the tool's resident memory and the number of error lines so far. It fails
# when the tool or the simulator dies, when the tool stops getting answers, or when the memory
# grows by more than 2 MB over what it held after the first two minutes (after the first half of
# a run of two minutes or less).
#
#   scripts/soak.sh MINUTES        (BUILD=build-dir to use another build folder; default build)
set -euo pipefail
cd "$(dirname "$0")/.."

MINUTES="${1:?usage: scripts/soak.sh MINUTES}"
BUILD="${BUILD:-build}"
LIMIT_KB=2048
SIM="$BUILD/tools/sim/unitscope-sim"
DRIVER="$BUILD/tests/soak/unitscope-soak-driver"
for program in "$SIM" "$DRIVER"; do
    if [ ! -x "$program" ]; then
        echo "soak: $program is missing; build first (ninja -C $BUILD unitscope-sim unitscope-soak-driver)" >&2
        exit 2
    fi
done

# A home of its own: the tool's settings file and debug log must not touch the user's.
SCRATCH="$(mktemp -d /tmp/unitscope-soak.XXXXXX)"
SIM_PID=""
DRIVER_PID=""
cleanup() {
    [ -n "$DRIVER_PID" ] && kill "$DRIVER_PID" 2>/dev/null || true
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

# About 10 % of the replies dropped or damaged, in every way the tool must survive.
MISBEHAVE="drop=0.04,corrupt-packet=0.02,corrupt-payload=0.02,wrong-length=0.01,duplicate=0.01,seed=7"
source scripts/sim-site.sh
start_sim_site "$SIM" "$SCRATCH" --misbehave "$MISBEHAVE" || exit 1
echo "soak: simulator on UDP port $UDP_PORT, serial device on $PTY, misbehaving: $MISBEHAVE"

HOME="$SCRATCH" XDG_RUNTIME_DIR="$SCRATCH" QT_QPA_PLATFORM=offscreen "$DRIVER" --unit-port "$UDP_PORT" \
    --tcp-port "$GATEWAY_TCP" --serial-port "$PTY" --work-dir "$SCRATCH/work" >"$SCRATCH/driver.out" 2>&1 &
DRIVER_PID=$!
# The clock starts when the windows are up.
for _ in $(seq 300); do
    grep -q '^soak driver running' "$SCRATCH/driver.out" 2>/dev/null && break
    kill -0 "$DRIVER_PID" 2>/dev/null || break
    sleep 0.1
done

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$DRIVER_PID/status" 2>/dev/null || echo 0; }
alive() { kill -0 "$DRIVER_PID" 2>/dev/null && kill -0 "$SIM_PID" 2>/dev/null; }

# Memory is looked at every 10 s; the baseline is taken once the warm-up is over.
WARMUP_S=120
if [ "$MINUTES" -le 2 ]; then
    WARMUP_S=$((MINUTES * 30))
fi
baseline=""
peak=0
quiet=0
quiet_total=0
failed=0
elapsed=0
end=$((MINUTES * 60))
printf '%-6s %-10s %-12s %s\n' minute "RSS (kB)" "error lines" "the minute's work"
while [ "$elapsed" -lt "$end" ]; do
    sleep 10
    elapsed=$((elapsed + 10))
    if ! alive; then
        echo "soak: FAILED: the $(kill -0 "$SIM_PID" 2>/dev/null && echo tool || echo simulator) died after ${elapsed} s" >&2
        tail -20 "$SCRATCH/driver.out" >&2
        exit 1
    fi
    rss="$(rss_kb)"
    if [ "$elapsed" -eq "$WARMUP_S" ]; then
        baseline="$rss"
    elif [ -n "$baseline" ] && [ "$rss" -gt "$peak" ]; then
        peak="$rss"
    fi
    if [ $((elapsed % 60)) -eq 0 ]; then
        errors="$(grep -c '^error:' "$SCRATCH/driver.out" || true)"
        # The driver's own minute ends a moment after the script's.
        sleep 2
        work="$(grep '^stats:' "$SCRATCH/driver.out" | tail -1 | sed 's/^stats: //' || true)"
        printf '%-6s %-10s %-12s %s\n' "$((elapsed / 60))" "$rss" "$errors" "$work"
        # A quiet minute happens when a lost reply leaves a list download waiting for its time-out;
        # two in a row mean the tool stopped working.
        if [[ "$work" == *" settings=0 "* ]]; then
            quiet=$((quiet + 1))
            quiet_total=$((quiet_total + 1))
            if [ "$quiet" -ge 2 ]; then
                echo "soak: FAILED: no settings arrived from the open unit for two minutes (to minute $((elapsed / 60)))" >&2
                failed=1
            fi
        else
            quiet=0
        fi
    fi
done

errors="$(grep -c '^error:' "$SCRATCH/driver.out" || true)"
echo "soak: $MINUTES min, $errors error lines, $quiet_total minute(s) without settings from the open unit; the kinds:"
grep '^error:' "$SCRATCH/driver.out" | sed 's/[0-9]\+/N/g' | sort | uniq -c | sort -rn | head -10 || true
if [ -n "$baseline" ] && [ "$peak" -gt 0 ]; then
    growth=$((peak - baseline))
    echo "soak: resident memory after the warm-up ${baseline} kB, highest after it ${peak} kB (growth ${growth} kB, limit ${LIMIT_KB} kB)"
    if [ "$growth" -gt "$LIMIT_KB" ]; then
        echo "soak: FAILED: memory grew by ${growth} kB" >&2
        failed=1
    fi
fi
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "soak: passed"
