#!/usr/bin/env bash
# CPU of `quillon-cli publish` for a robot of three scanners at their full rates (two TAVI
# simulators at 30 Hz with 2304 rays, an ORVA-20 one at 10 Hz with 1536 rays, each mounted in the
# simulators' shared room), with their poses, filters and the merge (3 x 4 filters, one merged
# scan of 3600 bins and one cloud every 0.1 s) against the same scanners published plainly.
# Runs inside an isolated network namespace (DDS multicasts; root). Interleaved A/B runs; prints
# each run's CPU and the mean difference per scanner in % of one core.
#   bench/cli/run-robot-bench.sh [SECONDS] [ROUNDS]   (default 20 s, 3 rounds; Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-20}"
rounds="${2:-3}"
build="$root/build/release"
if [ -z "${QUILLON_IN_NETNS:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j 6 --target quillon-cli quillon-tavi-sim quillon-orva20-sim >/dev/null
    exec env QUILLON_IN_NETNS=1 "$root/scripts/netns-run" -- "$0" "$@"
fi
ip link set lo multicast on
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port 2104 --bootloader-port 2105 \
    --serial SIM-000001 --frequency 30 --points 288 --room-pose 0.35,0.25,0.15,0,0,90 >/dev/null 2>&1 &
pids+=($!)
"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port 2114 --bootloader-port 2115 \
    --serial SIM-000002 --frequency 30 --points 288 --room-pose -0.35,0.25,0.2,0,2,180 >/dev/null 2>&1 &
pids+=($!)
"$build/tools/orva20_sim/quillon-orva20-sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 \
    --data-port 2368 --points 64 --rate 10 --room-pose 0.35,-0.25,0.15,180,0,-45 >/dev/null 2>&1 &
pids+=($!)

entry() {  # match topic frame pose filters?
    echo "  - match: $1"
    echo "    topic: $2"
    echo "    frame_id: $3"
    if [ "$5" = yes ]; then
        echo "    pose: $4"
        echo "    filters:"
        echo "      - range: {min: 0.05, max: 29}"
        echo "      - box: {min_x: -0.45, max_x: 0.45, min_y: -0.35, max_y: 0.35}"
        echo "      - shadows: {min_angle: 5, max_angle: 175, window: 1, neighbors: 0}"
        echo "      - speckle: {max_distance: 0.2, window: 1, min_neighbors: 1}"
    fi
}
config() {  # robot: yes or no
    [ "$1" = yes ] && echo "merge: {frame: base_link, angle_increment: 0.00174533, period: 0.1}"
    echo "scanners:"
    entry tavi://127.0.0.1:2104 /a/scan a_laser "{x: 0.35, y: 0.25, z: 0.15, yaw: 90}" "$1"
    entry tavi://127.0.0.1:2114 /b/scan b_laser "{x: -0.35, y: 0.25, z: 0.2, pitch: 2, yaw: 180}" "$1"
    entry orva20://127.0.0.1 /c/scan c_laser "{x: 0.35, y: -0.25, z: 0.15, roll: 180, yaw: -45}" "$1"
}
config no >"$work/plain.yaml"
config yes >"$work/robot.yaml"

# CPU seconds (user + system) of one publish run of $seconds, after 3 s to connect.
run() {
    "$build/cli/quillon-cli" publish --config "$work/$1.yaml" tavi://127.0.0.1:2104 \
        tavi://127.0.0.1:2114 orva20://127.0.0.1 2>"$work/$1.err" &
    local pid=$!
    sleep 3
    local t0 c0 t1 c1
    read -r t0 c0 < <(python3 -c 'import os,sys,time
f=open(f"/proc/{sys.argv[1]}/stat").read().rsplit(")",1)[1].split()
print(time.monotonic(), (int(f[11])+int(f[12]))/os.sysconf("SC_CLK_TCK"))' "$pid")
    sleep "$seconds"
    read -r t1 c1 < <(python3 -c 'import os,sys,time
f=open(f"/proc/{sys.argv[1]}/stat").read().rsplit(")",1)[1].split()
print(time.monotonic(), (int(f[11])+int(f[12]))/os.sysconf("SC_CLK_TCK"))' "$pid")
    kill -TERM "$pid"
    wait "$pid" || true
    python3 -c 'import sys; t0,c0,t1,c1=map(float,sys.argv[1:5]); print(f"{100*(c1-c0)/(t1-t0):.3f}")' \
        "$t0" "$c0" "$t1" "$c1"
}
plain=() robot=()
for r in $(seq "$rounds"); do
    p="$(run plain)"
    b="$(run robot)"
    plain+=("$p")
    robot+=("$b")
    echo "round $r: plain $p % of a core, robot (poses, filters, merge) $b %"
    grep -q "merges published" "$work/robot.err" || { echo "no merges"; cat "$work/robot.err"; exit 1; }
done
python3 -c 'import sys
n=len(sys.argv)//2; p=list(map(float,sys.argv[1:1+n])); b=list(map(float,sys.argv[1+n:]))
mp, mb = sum(p)/n, sum(b)/n
print(f"mean: plain {mp:.3f} %, robot {mb:.3f} %; added {mb-mp:.3f} % of a core, {(mb-mp)/3:.3f} % per scanner")' \
    "${plain[@]}" "${robot[@]}"
grep "merges published" "$work/robot.err"
