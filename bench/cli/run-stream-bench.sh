#!/usr/bin/env bash
# `quillon-cli stream` of 2304-sample scans (8 blocks of 288) at 30 Hz from a TAVI simulator on
# loopback (Release build), once by JSON notifications and once by UDP datagrams: prints the
# CLI's CPU time, what the simulator sent, and the CLI's own summary (rate, lost, incomplete).
#   bench/cli/run-stream-bench.sh [SECONDS]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quillon-cli quillon-tavi-sim >/dev/null

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
control_query() {  # one line of the simulator's control channel
    python3 -c 'import socket,sys
s=socket.create_connection(("127.0.0.1",int(sys.argv[1]))); s.sendall(sys.argv[2].encode()+b"\n")
print(s.makefile().readline().strip())' "$1" "$2"
}

run() {
    local mode="$1"
    local port control data
    port="$(free_port)"
    control="$(free_port)"
    data="$(free_port)"
    local extra=()
    [ "$mode" = datagrams ] && extra=(--oob --oob-port "$data")
    # Loopback only: no announcement, no broadcast.
    "$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port "$port" --bootloader-port 0 \
        --control-port "$control" --frequency 30 --points 288 "${extra[@]}" >/dev/null 2>&1 &
    local sim=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$control") 2>/dev/null && break
        sleep 0.05
    done

    local out times
    out="$(mktemp)"
    times="$(mktemp)"
    { TIMEFORMAT='%U %S %R'; time "$build/cli/quillon-cli" stream "tavi://127.0.0.1:$port" \
        --seconds "$seconds" >"$out"; } 2>"$times"
    local blocks
    blocks="$(control_query "$control" status | sed -n 's/.* blocks=\([0-9]*\).*/\1/p')"
    kill -TERM "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true

    read -r user sys real <"$times"
    echo "== $mode, ${seconds} s"
    python3 -c 'import sys; u,s,r=map(float,sys.argv[1:4]); print(f"CLI CPU: {u+s:.2f} s over {r:.1f} s = {100*(u+s)/r:.2f} % of one core")' \
        "$user" "$sys" "$real"
    echo "simulator sent: $blocks blocks = $((blocks / 8)) scans"
    grep -m1 "scans/s" "$out" | sed 's/^/first status line: /' || true
    grep " scans/s | " "$out" | tail -n 1 | sed 's/^/last status line:  /'
    grep "^summary" "$out"
    rm -f "$out" "$times"
}

run notifications
run datagrams
