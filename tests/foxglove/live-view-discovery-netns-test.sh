#!/usr/bin/env bash
# The live view's channels follow discovery: run by ctest inside scripts/netns-run --avahi,
# `publish --foxglove` without DEVICE advertises a scanner's channel when it appears, withdraws
# it (unadvertise) when the scanner goes, and advertises it again when it comes back; seen by the
# Foxglove WebSocket protocol's own client (channels-watch.js).
#   live-view-discovery-netns-test.sh QUILLON_CLI TAVI_SIM NODE_DIR
set -euo pipefail
cli="$1" tavi_sim="$2" node_dir="$3"
address=192.168.10.100  # q0 in scripts/netns-run
# shellcheck source=../cli/publish-test-lib.sh
source "$(dirname "$0")/../cli/publish-test-lib.sh"
[ -d "$node_dir/node_modules" ] || { echo "skipped: npm ci in $node_dir first (scripts/deps)"; exit 77; }
# The library's fail, with what the client saw.
fail() {
    echo "FAIL: $*"
    echo "--- publish:"; cat "$work/publish.err" || true
    echo "--- client:"; cat "$work/watch.out" || true
    exit 1
}
start_tavi() {
    "$tavi_sim" --bind "$address" --announce --name "Hall Left" --serial TV-42 >>"$work/tavi.log" 2>&1 &
    tavi=$!
    pids+=($tavi)
}
topic=/quillon/tv_42/scan
start_tavi
"$cli" publish --foxglove 8765 2>"$work/publish.err" &
pids+=($!)
wait_for "$work/publish.err" "live view on http://127.0.0.1:8765/"
node "$node_dir/channels-watch.js" 127.0.0.1:8765 >"$work/watch.out" 2>&1 &
pids+=($!)
wait_for "$work/watch.out" "^advertised [0-9]* /diagnostics diagnostic_msgs/msg/DiagnosticArray$"
wait_for "$work/watch.out" "^advertised [0-9]* $topic sensor_msgs/msg/LaserScan$"
wait_for "$work/watch.out" "^scans $topic$"

kill "$tavi"; wait "$tavi" 2>/dev/null || true
wait_for "$work/publish.err" "tavi://$address:2104: gone; withdrawn"
wait_for "$work/watch.out" "^unadvertised [0-9]* $topic$"
start_tavi
wait_for "$work/watch.out" "^advertised [0-9]* $topic sensor_msgs/msg/LaserScan$" 2
wait_for "$work/watch.out" "^scans $topic$" 2
first="$(grep -m1 "^advertised [0-9]* $topic" "$work/watch.out" | cut -d' ' -f2)"
second="$(grep "^advertised [0-9]* $topic" "$work/watch.out" | tail -n 1 | cut -d' ' -f2)"
[ "$first" != "$second" ] || fail "the channel came back under the same id $first"
cat "$work/watch.out"
echo "live view: a scanner's channel advertised, withdrawn and advertised again"
