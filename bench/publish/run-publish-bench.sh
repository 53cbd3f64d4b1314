#!/usr/bin/env bash
# `quillon-cli publish` of 2304-sample scans (8 blocks of 288) at 30 Hz from 1 and from 4 TAVI
# simulators (Release build, inside an isolated network namespace: DDS multicasts on loopback
# only): the publisher's CPU per scanner, and the age of each scan on a ROS 2-style subscriber's
# receipt (receipt minus the stamp of the first ray), p50 and p99, with the simulator's sweep to
# the last block (7/8 of a period) taken off as the time from the last block to the receipt.
# With CLI_BUILD_DIR, that build's quillon-cli publishes (the simulators and the subscriber stay
# this tree's), so that a before build is measured from the same reproduction. With --record
# the publisher also records every scan (`publish --record`, zstd), where a scan's way to DDS
# met the compression and writing of the recording's chunks; --scanners "1 4" the scanner
# counts to run.
#   bench/publish/run-publish-bench.sh [--record] [--scanners COUNTS] [SECONDS] [CLI_BUILD_DIR]
#   (SECONDS default 30; needs root for the namespace)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/release"
record=""
counts="1 4"
inner=""
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
        --inner) inner=1 ;;
        --record) record=1 ;;
        --scanners) counts="$2"; shift ;;
        *) positional+=("$1") ;;
    esac
    shift
done
seconds="${positional[0]:-30}"
cli_build="${positional[1]:-$build}"

if [ -z "$inner" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=ON \
        -DQUILLON_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quillon-cli quillon-tavi-sim ros2-listen >/dev/null
    cli_build="$(cd "$cli_build" && pwd)"
    exec "$root/scripts/netns-run" -- "$0" --inner ${record:+--record} --scanners "$counts" \
        "$seconds" "$cli_build"
fi
ip link set lo multicast on
cli="$cli_build/cli/quillon-cli"
sim="$build/tools/tavi_sim/quillon-tavi-sim"
listen="$build/tests/dds/ros2-listen"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for n in $counts; do
    devices=()
    for i in $(seq "$n"); do
        port=$((2110 + 2 * i))
        "$sim" --bind 127.0.0.1 --port "$port" --bootloader-port $((port + 1)) --frequency 30 \
            --points 288 --serial "BENCH-$i" >/dev/null 2>&1 &
        pids+=($!)
        devices+=("tavi://127.0.0.1:$port")
    done
    recording=()
    [ -n "$record" ] && recording=(--record "$work/publish.mcap")
    "$cli" publish "${devices[@]}" "${recording[@]}" 2>"$work/publish.err" &
    publish=$!
    pids+=($publish)
    for i in $(seq "$n"); do
        "$listen" 0 "/quillon/bench_$i/scan" scan 1 60 >/dev/null
    done
    before=$(ticks "$publish")
    "$listen" 0 /quillon/bench_1/scan scan $((seconds * 30)) $((seconds + 30)) >"$work/scans"
    after=$(ticks "$publish")
    hz=$(getconf CLK_TCK)
    received=$(grep -c '^scan ' "$work/scans")
    python3 - "$n" "$((after - before))" "$hz" "$seconds" "$work/scans" "$received" "$record" <<'PY'
import re, sys
n, used, hz, seconds, path, received = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], int(sys.argv[6])
record = sys.argv[7] == "1"
ages = sorted(float(m.group(1)) for m in re.finditer(r"age_ms=([-0-9.]+)", open(path).read()))
scan_time = float(re.search(r"scan_time=([0-9.]+)", open(path).read()).group(1))
pct = lambda p: ages[min(len(ages) - 1, int(p * len(ages)))]
sweep = 7 / 8 * scan_time * 1000
cpu = 100.0 * used / hz / seconds
print(f"{n} scanner(s){' with --record' if record else ''}: publish CPU {cpu:.2f} % of one core, {cpu / n:.2f} % per scanner; "
      f"{received} scans received on /quillon/bench_1/scan in {seconds:.0f} s")
print(f"  age at receipt (from the first ray): p50 {pct(0.5):.2f} ms, p99 {pct(0.99):.2f} ms; "
      f"from the last block (less {sweep:.1f} ms of sweep): p50 {pct(0.5) - sweep:.2f} ms, "
      f"p99 {pct(0.99) - sweep:.2f} ms")
PY
    kill -INT "$publish"; wait "$publish" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
done
