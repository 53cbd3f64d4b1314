#!/usr/bin/env bash
# Streams 2304-sample scans at 30 Hz by UDP datagrams from a TAVI simulator on loopback into
# Quillon's window (offscreen, Release build) and prints what was sent, drawn, the CPU time
# and the latency from a scan's last block to its draw.
#   bench/e2e/run-streaming-bench.sh [SECONDS]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_e2e_streaming quillon-tavi-sim >/dev/null

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
port="$(free_port)"
control="$(free_port)"
data="$(free_port)"

# Loopback only: no announcement, no broadcast.
"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port "$port" --bootloader-port 0 \
    --control-port "$control" --oob --oob-port "$data" --frequency 30 --points 288 \
    >/dev/null 2>&1 &
sim=$!
trap 'kill -TERM "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$control") 2>/dev/null && break
    sleep 0.05
done

QT_QPA_PLATFORM=offscreen "$build/bench/e2e/bench_e2e_streaming" --port "$port" \
    --control-port "$control" --seconds "$seconds"
