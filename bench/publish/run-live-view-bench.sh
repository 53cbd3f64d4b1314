#!/usr/bin/env bash
# What the live view costs `quillon-cli publish`: its CPU with one TAVI simulator of 2304-sample
# scans at 30 Hz (Release build, inside an isolated network namespace: DDS multicasts on loopback
# only), without --foxglove, and with it and 0, 1 and 10 WebSocket clients subscribed to the scan
# (node clients, their own CPU not counted), and its live-view thread's alone. With the live view,
# one process per round has windows of 0, 1, 10 and again 0 clients. Rounds interleave the
# programs; the median of each case is printed with what the clients received.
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

# CPU over one window of SECONDS: the whole process's share and its live-view thread's.
window() {
    local t0 t1 l0 l1
    t0="$(cpu_ns "$1")" l0="$(live_ns "$1")"
    sleep "$seconds"
    t1="$(cpu_ns "$1")" l1="$(live_ns "$1")"
    python3 -c 'import sys; a = [int(x) for x in sys.argv[1:5]]; s = float(sys.argv[5])
print(f"{100*(a[1]-a[0])/1e9/s:.3f} {100*(a[3]-a[2])/1e9/s:.3f}")' "$t0" "$t1" "$l0" "$l1" "$seconds"
}

# CLIENTS node clients for one window of the running publish PID.
with_clients() {
    local publish="$1" clients="$2"
    : >"$work/clients.out"
    node "$root/bench/publish/live-view-clients.js" 127.0.0.1:8765 "$topic" "$clients" \
        >"$work/clients.out" 2>&1 &
    local node=$!
    wait_for "$work/clients.out" "^ready"
    sleep 2  # settle (connections, first encodings) before the window
    window "$publish"
    kill -TERM "$node"
    wait "$node" || true
    grep "^messages" "$work/clients.out" >>"$work/received" || true
}

# One case: publish without the live view (one window), or with it (one process, windows with
# 0, 1, 10 and again 0 clients, so that a client's cost is measured within one process, whose
# CPU moves less than that of separate runs; the two windows without clients are averaged).
# Prints "CLIENTS SHARE THREAD" per window.
measure() {
    local live="$1"
    local args=(publish tavi://127.0.0.1:2104)
    local program="$cli"
    [ "$live" = yes ] && args+=(--foxglove 8765)
    [ "$live" = base ] && program="$BASELINE_CLI"
    [ "$live" = before ] && program="$BEFORE_CLI" && args+=(--foxglove 8765)
    "$program" "${args[@]}" 2>"$work/publish.err" &
    local publish=$!
    wait_for "$work/publish.err" "publishing on $topic"
    sleep 2
    if [ "$live" = no ] || [ "$live" = base ]; then
        echo "0 $(window "$publish")"
    else
        local first one ten last
        first="$(window "$publish")"
        one="$(with_clients "$publish" 1)"
        ten="$(with_clients "$publish" 10)"
        sleep 2  # the clients gone
        last="$(window "$publish")"
        python3 -c 'import sys; a, b = sys.argv[1].split(), sys.argv[2].split()
print(f"0 {(float(a[0]) + float(b[0])) / 2:.3f} {(float(a[1]) + float(b[1])) / 2:.3f}")' \
            "$first" "$last"
        echo "1 $one"
        echo "10 $ten"
    fi
    kill -INT "$publish"
    wait "$publish" || true
}

cases=("no" "yes")
[ -n "${BASELINE_CLI:-}" ] && cases=("base" "${cases[@]}")
[ -n "${BEFORE_CLI:-}" ] && cases+=("before")
for round in $(seq "$rounds"); do
    for live in "${cases[@]}"; do
        while read -r clients share thread; do
            echo "$live $clients $share $thread" >>"$work/results"
            echo "round $round: --foxglove $live, $clients clients: $share % of a core (live-view thread $thread)"
        done < <(measure "$live")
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
    print(f"publish --foxglove, 10 clients:    {ten:.3f} % {spread(live, '10')} (+{(ten - base) / 10:.3f} per client, +{(ten - one) / 9:.3f} each beyond the first){label}")
# Paired: each round's client cost, within one process, against its own windows without clients.
for live, label in programs:
    for clients in ("1", "10"):
        d = [float(a[2]) - float(b[2]) for a, b in zip([r for r in rows if r[0] == live and r[1] == clients],
                                                      [r for r in rows if r[0] == live and r[1] == "0"])]
        print(f"client cost per round, {clients:>2} clients{label}: " + " ".join(f"{x:+.3f}" for x in d) +
              f" (median {statistics.median(d):+.3f})")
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
