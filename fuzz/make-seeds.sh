#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from real traffic: the simulator
# records every request and reply while unitscope-cli reads its units' menus, logs and wireless
# lists, backs one up and finds its serial device; seeds_from_records.py cuts the records into
# seeds. Run it again after a change of the protocol and commit the result.
#
#   fuzz/make-seeds.sh [BUILD]      (a normal build folder with unitscope-sim and unitscope-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SIM="$BUILD/tools/sim/unitscope-sim"
CLI="$BUILD/src/cli/unitscope-cli"
SCRATCH="$(mktemp -d /tmp/unitscope-seeds.XXXXXX)"
SIM_PID=""
cleanup() {
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

source scripts/sim-site.sh
start_sim_site "$SIM" "$SCRATCH" --record "$SCRATCH/records.jsonl" || exit 1

udp() {
    HOME="$SCRATCH" "$CLI" --adapter 127.0.0.1 --broadcast 127.255.255.255 --udp-local-port 0 \
        --udp-remote-port "$UDP_PORT" --work-dir "$SCRATCH/work" "$@" >/dev/null 2>&1 || true
}
GATEWAY=02-3C-A7-00-03-02
PLAIN=02-3C-A7-00-01-01
udp scan
udp --serial-port "$PTY" scan
# The serial device's identity and every item of its read sequence.
HOME="$SCRATCH" "$CLI" --serial-port "$PTY" --work-dir "$SCRATCH/work" read >/dev/null 2>&1 || true
for menu in IP GPRS "Alarm Server" System Inputs Logs; do
    udp read "$PLAIN" "$menu"
done
udp read "$PLAIN" input 2
udp set "$PLAIN" "NTP Server=192.168.1.1"
for list in eventlog debuglog arp devices zones tree; do
    udp "$list" "$GATEWAY"
done
udp sockets "$GATEWAY" ip
udp neighbors "$GATEWAY" gateway
udp routes "$GATEWAY" all
udp map "$GATEWAY" --size 1280x800 --save "$SCRATCH/gateway.nwk"
udp backup "$PLAIN" --out "$SCRATCH/plain.cfg"
udp backup "$GATEWAY" --out "$SCRATCH/gateway.cfg"
# The same unit over TCP: replies as a byte stream.
HOME="$SCRATCH" "$CLI" --tcp "127.0.0.3:$GATEWAY_TCP" --work-dir "$SCRATCH/work" read IP >/dev/null 2>&1 || true
HOME="$SCRATCH" "$CLI" --tcp "127.0.0.3:$GATEWAY_TCP" --work-dir "$SCRATCH/work" zones >/dev/null 2>&1 || true
sleep 1

# The cloud: a local broker with the scripted monitor and update services; the client talks to
# it through socat, whose hex dump keeps what the broker sent. Skipped where Java is missing.
CLOUDSIM="$BUILD/tools/sim/unitscope-cloudsim"
BROKER_PID=""
if BROKER_PID="$(scripts/broker.sh start 61711 2>/dev/null)"; then
    "$CLOUDSIM" --broker 127.0.0.1:61711 >/dev/null 2>&1 &
    CLOUDSIM_PID=$!
    socat -x TCP-LISTEN:61712,bind=127.0.0.1,reuseaddr TCP:127.0.0.1:61711 2>"$SCRATCH/stomp.dump" &
    SOCAT_PID=$!
    sleep 1
    HOME="$SCRATCH" timeout 60 "$CLI" --broker 127.0.0.1:61712 cloud status >/dev/null 2>&1 || true
    "$CLOUDSIM" --broker 127.0.0.1:61711 --malformed --services 3 >/dev/null 2>&1 &
    MALFORMED_PID=$!
    sleep 1
    socat -x TCP-LISTEN:61712,bind=127.0.0.1,reuseaddr TCP:127.0.0.1:61711 2>>"$SCRATCH/stomp.dump" &
    SOCAT2_PID=$!
    sleep 0.5
    HOME="$SCRATCH" timeout 60 "$CLI" --broker 127.0.0.1:61712 cloud status >/dev/null 2>&1 || true
    kill "$MALFORMED_PID" 2>/dev/null || true
    # A download from the update service: the file-transfer messages.
    mkdir -p "$SCRATCH/files"
    head -c 3000 /dev/urandom >"$SCRATCH/files/RDM22SMS_4.2.1.bin"
    "$CLOUDSIM" --broker 127.0.0.1:61711 --files "$SCRATCH/files" >/dev/null 2>&1 &
    FILES_PID=$!
    sleep 1
    socat -x TCP-LISTEN:61712,bind=127.0.0.1,reuseaddr TCP:127.0.0.1:61711 2>>"$SCRATCH/stomp.dump" &
    SOCAT3_PID=$!
    sleep 0.5
    HOME="$SCRATCH" timeout 60 "$CLI" --broker 127.0.0.1:61712 --work-dir "$SCRATCH/work" cloud download \
        "Unitscope|Software|RDM22SMS_4.2.1.bin" >/dev/null 2>&1 || true
    kill "$CLOUDSIM_PID" "$FILES_PID" "$SOCAT_PID" "$SOCAT2_PID" "$SOCAT3_PID" 2>/dev/null || true
    scripts/broker.sh stop "$BROKER_PID" >/dev/null 2>&1 || true
fi

rm -rf fuzz/corpus
/usr/bin/python3 fuzz/seeds_from_records.py "$SCRATCH/records.jsonl" fuzz/corpus "$SCRATCH"/*.cfg "$SCRATCH"/*.nwk
if [ -s "$SCRATCH/stomp.dump" ]; then
    /usr/bin/python3 fuzz/seeds_from_records.py --stomp "$SCRATCH/stomp.dump" fuzz/corpus
fi
