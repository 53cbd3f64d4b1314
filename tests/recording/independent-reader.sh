#!/usr/bin/env bash
# An independent MCAP implementation (@mcap/core, @foxglove/rosmsg2-serialization; installed
# by scripts/deps into tests/recording/mcap-js) against ours, both ways:
# 1. quillon-cli records the TAVI simulator (loopback, no discovery); the independent reader
#    decodes every message from the file's own schema text and agrees with `summary`.
# 2. The independent writer makes a recording of another scanner on two topics; the simulator
#    replays one of them (--topic) and quillon-cli streams and records what it serves.
# Exit 77 (skip) when node or the packages are missing.
#   independent-reader.sh QUILLON_CLI QUILLON_TAVI_SIM
set -euo pipefail
cli=$1
sim=$2
js="$(cd "$(dirname "$0")" && pwd)/mcap-js"
if ! command -v node >/dev/null || [ ! -d "$js/node_modules/@mcap/core" ]; then
    echo "node or the npm packages are missing (scripts/deps installs them): skipped"
    exit 77
fi
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the simulator on a free loopback port with ARGS; sets sim_pid and port.
start_sim() {
    "$sim" --bind 127.0.0.1 --port 0 --bootloader-port 0 "$@" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    port=""
    for _ in $(seq 600); do  # up to a minute for a loaded machine
        port=$(grep -o 'scanner on 127.0.0.1:[0-9]*' "$work/sim.log" | cut -d: -f2 || true)
        [ -n "$port" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the simulator did not start:"; cat "$work/sim.log"; exit 1
}

stop_sim() {
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
}

# 1. Ours, read by theirs.
start_sim --frequency 30
"$cli" stream "tavi://127.0.0.1:$port" --seconds 3 --record "$work/ours.mcap" >"$work/stream.log"
"$cli" stream "tavi://127.0.0.1:$port" --seconds 2 --record "$work/raw.mcap" --no-compress \
    >"$work/stream.log"
stop_sim
for run in "ours zstd" "raw "; do
    read -r name compression <<<"$run"
    "$cli" summary "$work/$name.mcap" | tee "$work/summary.txt"
    scans=$(sed -n 's/^scans: *\([0-9]*\) of.*/\1/p' "$work/summary.txt")
    [ "${scans:-0}" -gt 0 ] || { echo "no scans recorded"; cat "$work/stream.log"; exit 1; }
    node "$js/check-recording.js" "$work/$name.mcap" "$scans" "${compression:-}"
done

# 2. Theirs, replayed by ours.
node "$js/write-other-scanner.js" "$work/theirs.mcap"
"$cli" summary "$work/theirs.mcap" --topic /lidar/scan
start_sim --replay "$work/theirs.mcap" --topic /lidar/scan --loop
"$cli" stream "tavi://127.0.0.1:$port" --seconds 2 --record "$work/replayed.mcap" >"$work/stream.log"
stop_sim
node "$js/check-replay.js" "$work/replayed.mcap"
