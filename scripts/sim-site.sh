# Sourced by scripts that need the simulator's demo site on free ports (no privilege needed):
#
#   start_sim_site SIM SCRATCH [SIMULATOR OPTIONS...]
#
# starts it in the background with SCRATCH as its home and its output in SCRATCH/sim.out, and sets
# SIM_PID, UDP_PORT (the units' UDP port), GATEWAY_TCP (the wireless gateway's TCP port) and PTY
# (the serial device's pseudo-terminal). Returns 1, showing the simulator's output, when it did
# not come up.
start_sim_site() {
    local sim=$1 scratch=$2
    shift 2
    HOME="$scratch" "$sim" --unit-port 0 --workstation-port 0 --tcp-port 0 "$@" >"$scratch/sim.out" 2>&1 &
    SIM_PID=$!
    for _ in $(seq 100); do
        grep -q '^Ready' "$scratch/sim.out" 2>/dev/null && break
        sleep 0.1
    done
    UDP_PORT="$(sed -n 's/^unit 1: .* UDP \([0-9]*\) .*/\1/p' "$scratch/sim.out")"
    GATEWAY_TCP="$(sed -n 's/^unit 2: .* TCP \([0-9]*\) .*/\1/p' "$scratch/sim.out")"
    PTY="$(sed -n 's/^serial device 1: .* port \(.*\)$/\1/p' "$scratch/sim.out")"
    if [ -z "$UDP_PORT" ] || [ -z "$GATEWAY_TCP" ] || [ -z "$PTY" ]; then
        echo "the simulator did not start:" >&2
        cat "$scratch/sim.out" >&2
        return 1
    fi
}
