#!/usr/bin/env bash
# One `quillon-cli publish` of COUNT TAVI simulators (2304-sample scans, 8 blocks of 288, at
# 30 Hz; Release build, inside an isolated network namespace): over SECONDS after a start of
# 8 s, the publisher's CPU, its system calls and context switches (perf stat on every thread)
# per scan, and from /diagnostics the scans published and blocks lost by all scanners against
# the 30 per second that each sends. With BEFORE_BUILD_DIR that build's quillon-cli runs in
# turn with this one, ROUNDS times each.
#   bench/publish/run-many-scanners-bench.sh [COUNT] [SECONDS] [BEFORE_BUILD_DIR] [ROUNDS]
#   (defaults 64, 15, none, 2; needs root for the namespace)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
count="${1:-64}"
seconds="${2:-15}"
before="${3:-}"
rounds="${4:-2}"
build="$root/build/release"

if [ "${5:-}" != "--inner" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=ON \
        -DQUILLON_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 6 --target quillon-cli quillon-tavi-sim ros2-listen >/dev/null
    [ -n "$before" ] && before="$(cd "$before" && pwd)"
    exec "$root/scripts/netns-run" -- "$0" "$count" "$seconds" "$before" "$rounds" --inner
fi
ip link set lo multicast on
sim="$build/tools/tavi_sim/quillon-tavi-sim"
listen="$build/tests/dds/ros2-listen"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

devices=()
for i in $(seq "$count"); do
    port=$((2200 + 2 * i))
    "$sim" --bind 127.0.0.1 --port "$port" --bootloader-port $((port + 1)) --frequency 30 \
        --points 288 --serial "BENCH-$i" >/dev/null 2>&1 &
    pids+=($!)
    devices+=("tavi://127.0.0.1:$port")
done
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The stamp of one /diagnostics and its sums of "scans published" and "blocks lost" over every
# scanner.
totals() {
    "$listen" 0 /diagnostics diagnostics 1 20 | python3 -c '
import re, sys
text = sys.stdin.read()
stamp = re.search(r"diagnostics stamp=([0-9.]+)", text).group(1)
published = sum(int(v) for v in re.findall(r"scans published=\"(\d+)\"", text))
lost = sum(int(v) for v in re.findall(r"blocks lost=\"(\d+)\"", text))
print(stamp, published, lost, len(re.findall(r"scans published=", text)))'
}

measure() {  # LABEL BUILD
    "$2/cli/quillon-cli" publish "${devices[@]}" >/dev/null 2>"$work/publish.err" &
    local publish=$!
    sleep 8
    read -r stamp0 published0 lost0 _ < <(totals)
    local t0 start
    t0=$(ticks "$publish")
    start=$(date +%s.%N)
    perf stat -x, -e raw_syscalls:sys_enter,context-switches -p "$publish" -o "$work/perf" \
        -- sleep "$seconds" 2>/dev/null
    local t1 elapsed
    t1=$(ticks "$publish")
    elapsed=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$(date +%s.%N)")
    read -r stamp1 published1 lost1 reporting < <(totals)
    kill -INT "$publish"
    wait "$publish" 2>/dev/null || true
    python3 - "$1" "$count" "$((t1 - t0))" "$(getconf CLK_TCK)" "$elapsed" "$work/perf" \
        "$published0" "$published1" "$lost0" "$lost1" "$reporting" "$stamp0" "$stamp1" <<'PY'
import sys
label, n, used, hz, elapsed, perf = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
p0, p1, l0, l1, reporting = map(int, sys.argv[7:12])
between = float(sys.argv[13]) - float(sys.argv[12])  # the two /diagnostics' own times
counts = {}
for line in open(perf):
    fields = line.strip().split(",")
    if len(fields) > 2 and fields[0].isdigit():
        counts[fields[2]] = int(fields[0])
scans = p1 - p0
sent = 30.0 * n * between
print(f"{label}: {n} scanners, CPU {100.0 * used / hz / elapsed:.1f} % of one core; "
      f"{scans} scans published in {between:.1f} s ({100.0 * scans / sent:.1f} % of the "
      f"{sent:.0f} sent), {l1 - l0} blocks lost, {reporting} scanners reporting")
calls, switches = counts.get("raw_syscalls:sys_enter", 0), counts.get("context-switches", 0)
if scans:
    print(f"  {calls / scans:.1f} system calls and {switches / scans:.2f} context switches "
          f"per scan ({switches / elapsed / 1000:.1f} K/s)")
PY
}

for round in $(seq "$rounds"); do
    [ -n "$before" ] && measure "before" "$before"
    measure "after" "$build"
done
