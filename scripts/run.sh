#!/usr/bin/env bash
# Sets up, builds and starts Unitscope. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j "${JOBS:-4}" unitscope

# The demo's cloud: a local broker on the two broker ports with scripted cloud services, when
# Java is here and --broker does not name other brokers; both are stopped by PID at the end.
demo=false
for argument in "$@"; do
    case "$argument" in
    --demo) demo=true ;;
    --broker | --broker=*) demo=false && break ;;
    esac
done
if $demo; then
    ninja -C build -j "${JOBS:-4}" unitscope-cloudsim
    if broker_pid=$(scripts/broker.sh start 61601 61623); then
        # The update service offers the sample files (a manual, a unit firmware) for any product.
        build/tools/sim/unitscope-cloudsim --broker 127.0.0.1:61601 --files tests/data/cloud >/dev/null &
        cloudsim_pid=$!
        trap 'kill "$cloudsim_pid" 2>/dev/null; wait "$cloudsim_pid" 2>/dev/null; scripts/broker.sh stop "$broker_pid"' EXIT
    else
        echo "run.sh: no local cloud broker (Java or ActiveMQ missing, or ports 61601/61623 busy);" \
            "the demo runs without the cloud" >&2
    fi
fi
build/src/app/unitscope "$@"
