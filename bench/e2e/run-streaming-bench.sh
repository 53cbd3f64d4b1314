#!/usr/bin/env bash
# Streams 2304-sample scans at 30 Hz by UDP datagrams from a TAVI simulator on loopback into
# Quillon's window (offscreen, Release build) and prints what was sent, drawn, the CPU time
# and the latency from a scan's last block to its draw.
#   bench/e2e/run-streaming-bench.sh [SECONDS] [SCANNERS]   (default 60)
# With SCANNERS (1 to 4), that many simulators, mounted at the corners of a robot in the room
# the simulators share, are drawn together from a robot file as `quillon --robot FILE` does
# (each with a range, footprint and speckle filter), and the CPU of the GUI thread (the
# drawing) is printed beside the process's: run it with 1 and with 3 to compare.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
scanners="${2:-}"
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_e2e_streaming quillon-tavi-sim >/dev/null

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
sims=()
trap 'for s in "${sims[@]}"; do kill -TERM "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done' EXIT

# Loopback only: no announcement, no broadcast. start_sim PORT CONTROL DATA [ROOM_POSE]
start_sim() {
    local pose=()
    [ -n "${4:-}" ] && pose=(--room-pose "$4")
    "$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port "$1" --bootloader-port 0 \
        --control-port "$2" --oob --oob-port "$3" --frequency 30 --points 288 "${pose[@]}" \
        >/dev/null 2>&1 &
    sims+=($!)
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && break
        sleep 0.05
    done
}

if [ -z "$scanners" ]; then
    port="$(free_port)"
    control="$(free_port)"
    start_sim "$port" "$control" "$(free_port)"
    QT_QPA_PLATFORM=offscreen "$build/bench/e2e/bench_e2e_streaming" --port "$port" \
        --control-port "$control" --seconds "$seconds"
    exit 0
fi

# x, y, yaw (degrees) of each corner.
corners=("0.4 0.3 45" "-0.4 -0.3 -135" "-0.4 0.3 135" "0.4 -0.3 -45")
dir="$(mktemp -d)"
trap 'for s in "${sims[@]}"; do kill -TERM "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
echo "scanners:" >"$dir/robot.yaml"
controls=()
for i in $(seq 0 $((scanners - 1))); do
    read -r x y yaw <<<"${corners[$i]}"
    port="$(free_port)"
    control="$(free_port)"
    start_sim "$port" "$control" "$(free_port)" "$x,$y,0,0,0,$yaw"
    controls+=("$control")
    cat >>"$dir/robot.yaml" <<YAML
  - match: tavi://127.0.0.1:$port
    frame_id: laser_$i
    pose: {x: $x, y: $y, yaw: $yaw}
    filters:
      - range: {min: 0.05, max: 25}
      - box: {min_x: -0.35, max_x: 0.35, min_y: -0.25, max_y: 0.25}
      - speckle: {max_distance: 0.05, window: 1, min_neighbors: 1}
YAML
done
QT_QPA_PLATFORM=offscreen "$build/bench/e2e/bench_e2e_streaming" --robot "$dir/robot.yaml" \
    --control-ports "$(IFS=,; echo "${controls[*]}")" --seconds "$seconds"
