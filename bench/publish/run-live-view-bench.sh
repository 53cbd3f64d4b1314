#!/usr/bin/env bash
# What the live view costs `quillon-cli publish`: its CPU with one TAVI simulator of 2304-sample
# scans at 30 Hz (Release build, inside an isolated network namespace: DDS multicasts on loopback
# only), without --foxglove, and with it and 0, 1 and 10 WebSocket clients subscribed to the scan
# (node clients, their own CPU not counted). Rounds interleave the cases; the median of each is
# printed with what the clients received.
# BASELINE_CLI=path adds that program's publish (an older build, before the live view) as a case;
# BEFORE_CLI=path adds that program's live view with 0, 1 and 10 clients (an older build with the
# live view), interleaved with this one's, for a paired before/after comparison.
#   bench/publish/run-live-view-bench.sh [SECONDS] [ROUNDS]   (default 20 s, 3 rounds; root)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/release"

if [ "${1:-}" != "--inner" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j 6 --target quillon-cli quillon-tavi-sim >/dev/null
    exec "$root/scripts/netns-run" -- "$0" --inner "${1:-20}" "${2:-3}"
fi
seconds="$2" rounds="$3"
ip link set lo multicast on
cli="$build/cli/quillon-cli"
sim="$build/tools/tavi_sim/quillon-tavi-sim"
export NODE_PATH="$root/tests/foxglove/node/node_modules"
[ -d "$NODE_PATH" ] || { echo "npm ci in tests/foxglove/node first (scripts/deps)"; exit 1; }
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
topic=/quillon/sim_000001/scan

# CPU time of every thread of a process, in nanoseconds (the scheduler's own account, finer than
# the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d\n", ns}'; }
# The same of the live-view server's own thread alone.
live_ns() {
    local t ns=0
    for t in /proc/"$1"/task/*; do
        [ "$(cat "$t/comm" 2>/dev/null)" = live-view ] && ns=$((ns + $(cut -d' ' -f1 "$t/schedstat")))
    done
    echo "$ns"
}
wait_for() {
    for _ in $(seq 600); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "no \"$2\" in $1"
    exit 1
}

"$sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 >/dev/null 2>&1 &
pids+=($!)

# One case: publish (with or without the live view) and CLIENTS clients; prints the CPU share.
measure() {
    local live="$1" clients="$2"
    local args=(publish tavi://127.0.0.1:2104)
    [ "$live" = yes ] && args+=(--foxglove 8765)
    local program="$cli"
    [ "$live" = base ] && program="$BASELINE_CLI"
    [ "$live" = before ] && program="$BEFORE_CLI" && args+=(--foxglove 8765)
    "$program" "${args[@]}" 2>"$work/publish.err" &
    local publish=$!
    wait_for "$work/publish.err" "publishing on $topic"
    local node=""
    : >"$work/clients.out"
    if [ "$clients" -gt 0 ]; then
        node "$root/bench/publish/live-view-clients.js" 127.0.0.1:8765 "$topic" "$clients" \
            >"$work/clients.out" 2>&1 &
        node=$!
        wait_for "$work/clients.out" "^ready"
    fi
    sleep 2  # settle (connections, first encodings) before the window
    local t0 t1 l0 l1
    t0="$(cpu_ns "$publish")" l0="$(live_ns "$publish")"
    sleep "$seconds"
    t1="$(cpu_ns "$publish")" l1="$(live_ns "$publish")"
    if [ -n "$node" ]; then
        kill -TERM "$node"
        wait "$node" || true
    fi
    kill -INT "$publish"
    wait "$publish" || true
    python3 -c 'import sys; a = [int(x) for x in sys.argv[1:5]]; s = float(sys.argv[5])
print(f"{100*(a[1]-a[0])/1e9/s:.3f} {100*(a[3]-a[2])/1e9/s:.3f}")' "$t0" "$t1" "$l0" "$l1" "$seconds"
    grep "^messages" "$work/clients.out" >>"$work/received" || true
}

cases=("no 0" "yes 0" "yes 1" "yes 10")
[ -n "${BASELINE_CLI:-}" ] && cases=("base 0" "${cases[@]}")
[ -n "${BEFORE_CLI:-}" ] && cases+=("before 0" "before 1" "before 10")
for round in $(seq "$rounds"); do
    for c in "${cases[@]}"; do
        read -r live clients <<<"$c"
        read -r share thread <<<"$(measure "$live" "$clients")"
        echo "$live $clients $share $thread" >>"$work/results"
        echo "round $round: --foxglove $live, $clients clients: $share % of a core (live-view thread $thread)"
    done
done
echo "== median over $rounds rounds of ${seconds} s, 30 Hz x 2304 rays"
python3 - "$work/results" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
def shares(live, clients):
    return [float(r[2]) for r in rows if r[0] == live and r[1] == clients]
def med(live, clients):
    return statistics.median(shares(live, clients))
def spread(live, clients):
    s = shares(live, clients)
    return f"[{min(s):.3f} .. {max(s):.3f}]"
if any(r[0] == "base" for r in rows):
    print(f"baseline publish (BASELINE_CLI):   {med('base', '0'):.3f} % of a core {spread('base', '0')}")
print(f"publish without --foxglove:        {med('no', '0'):.3f} % of a core {spread('no', '0')}")
programs = [("yes", "")] + ([("before", " (BEFORE_CLI)")] if any(r[0] == "before" for r in rows) else [])
for live, label in programs:
    base = med(live, "0")
    print(f"publish --foxglove, no client:     {base:.3f} % {spread(live, '0')}{label}")
    one = med(live, "1")
    print(f"publish --foxglove, 1 client:      {one:.3f} % {spread(live, '1')} (+{one - base:.3f} for the client){label}")
    ten = med(live, "10")
    print(f"publish --foxglove, 10 clients:    {ten:.3f} % {spread(live, '10')} (+{(ten - base) / 10:.3f} per client){label}")
# Paired: each round's client cost, measured minutes apart at most from its own no-client case.
for live, label in programs:
    for clients in ("1", "10"):
        d = [float(a[2]) - float(b[2]) for a, b in zip([r for r in rows if r[0] == live and r[1] == clients],
                                                      [r for r in rows if r[0] == live and r[1] == "0"])]
        print(f"client cost per round, {clients:>2} clients{label}: " + " ".join(f"{x:+.3f}" for x in d))
# The live-view thread alone (its wake-ups, polls and sends; not the encoding, which the scan
# thread does).
for live, label in programs:
    for clients in ("0", "1", "10"):
        t = [float(r[3]) for r in rows if r[0] == live and r[1] == clients]
        print(f"live-view thread, {clients:>2} clients:      {statistics.median(t):.3f} % "
              f"[{min(t):.3f} .. {max(t):.3f}]{label}")
# Paired before/after: this program's client cost minus the older one's, round by round.
if len(programs) > 1:
    for clients in ("1", "10"):
        def cost(live):
            a = [float(r[2]) for r in rows if r[0] == live and r[1] == clients]
            b = [float(r[2]) for r in rows if r[0] == live and r[1] == "0"]
            return [x - y for x, y in zip(a, b)]
        d = [x - y for x, y in zip(cost("yes"), cost("before"))]
        print(f"client cost, this minus BEFORE_CLI, {clients:>2} clients: median {statistics.median(d):+.3f} "
              f"[{min(d):+.3f} .. {max(d):+.3f}]")
PY
echo "messages received per client in each window with clients:"
cat "$work/received"
