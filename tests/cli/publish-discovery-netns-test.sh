#!/usr/bin/env bash
# `quillon-cli publish` without DEVICE, run by ctest inside scripts/netns-run --avahi: every
# scanner the discovery of both families finds is published on its own topic as it appears,
# a scanner that goes is withdrawn (STALE in /diagnostics) and comes back on the same topic
# when it appears again.
#   publish-discovery-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3" listen="$4"
address=192.168.10.100  # q0 in scripts/netns-run
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"
start_tavi() {
    "$tavi_sim" --bind "$address" --announce --name "Hall Left" --serial TV-42 >>"$work/tavi.log" 2>&1 &
    tavi=$!
    pids+=($tavi)
}
start_tavi
"$orva20_sim" --serial ORVA20C-7 >"$work/orva.log" 2>&1 &
pids+=($!)

"$cli" publish 2>"$work/publish.err" &
pids+=($!)
"$listen" 0 /quillon/tv_42/scan scan 3 40 >"$work/tavi.scan" || fail "no TAVI scans"
"$listen" 0 /quillon/orva20c_7/scan scan 3 40 >"$work/orva.scan" || fail "no ORVA-20 scans"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics" || fail "no diagnostics"
cat "$work/diagnostics"
grep -q 'level=0 name="quillon: Hall Left" hardware_id="TV-42"' "$work/diagnostics" ||
    fail "TAVI status by its DNS-SD name"
grep -q 'hardware_id="ORVA20C-7"' "$work/diagnostics" || fail "ORVA-20 status"

# Gone: withdrawn and STALE; back: published again on the same topic.
kill "$tavi"; wait "$tavi" 2>/dev/null || true
wait_for "$work/publish.err" "tavi://$address:2104: gone; withdrawn"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics.gone"
grep -q 'level=3 name="quillon: Hall Left"' "$work/diagnostics.gone" || fail "not STALE"
start_tavi
"$listen" 0 /quillon/tv_42/scan scan 3 40 >/dev/null || fail "no TAVI scans after it came back"
cat "$work/publish.err"
echo "publish: discovered scanners published, withdrawn and published again"
