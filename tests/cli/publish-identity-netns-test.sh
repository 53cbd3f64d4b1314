#!/usr/bin/env bash
# `quillon-cli publish` and scanners' identities, run by ctest inside scripts/netns-run --avahi:
# three announced TAVI scanners, two of them reporting the same serial number. With a config
# of `only_configured: true` naming that serial, the other scanner is not published; of the
# two with one serial the first keeps the topic, the second is refused (one line naming both
# addresses, ERROR in /diagnostics) and no scan of it reaches the topic; when the first goes
# quiet the scanner is followed to the second address within 10 s and the first address leaves
# /diagnostics.
#   publish-identity-netns-test.sh QUILLON_CLI TAVI_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" listen="$3"
address=192.168.10.100  # q0 in scripts/netns-run
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"

sim() {  # PORT NAME SERIAL POINTS
    "$tavi_sim" --bind "$address" --port "$1" --bootloader-port $(($1 + 1)) --announce \
        --name "$2" --serial "$3" --points "$4" --frequency 30 >>"$work/sim-$1.log" 2>&1 &
    pids+=($!)
    eval "sim_$1=$!"
}
sim 2104 "Hall Left" TV-42 288  # 2304 rays a scan
sim 2106 "Other" TV-99 288
cat >"$work/publish.yaml" <<'YAML'
only_configured: true
scanners:
  - match: TV-42
YAML
"$cli" publish --config "$work/publish.yaml" 2>"$work/publish.err" &
pids+=($!)
topic=/quillon/tv_42/scan
"$listen" 0 "$topic" scan 3 40 >/dev/null || fail "no scans of TV-42"
wait_for "$work/publish.err" "tavi://$address:2106: serial TV-99 is not in the config; not published"

# A second device with the serial TV-42: refused, its scans (1536 rays) never on the topic.
sim 2108 "Spoof" TV-42 192
wait_for "$work/publish.err" "tavi://$address:2108: refused: $topic is published from tavi://$address:2104 (serial TV-42, the same as this one's)"
"$listen" 0 "$topic" scan 30 40 >"$work/scans" || fail "scans stopped"
grep -c ' rays=2304 ' "$work/scans" | grep -qx 30 || fail "scans of the second device on $topic"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics"
grep -q 'level=2 name="quillon: Spoof" hardware_id="TV-42" message="refused: ' "$work/diagnostics" ||
    fail "no ERROR for the second device: $(cat "$work/diagnostics")"
grep -q 'level=0 name="quillon: Hall Left"' "$work/diagnostics" || fail "the first is not OK"
! grep -q 'TV-99' "$work/diagnostics" || fail "the scanner not in the config is in /diagnostics"
[ "$(grep -c "refused: " "$work/publish.err")" -eq 1 ] || fail "the refusal told more than once"

# The first goes quiet: the scanner is followed to the other address, the first leaves.
kill "$sim_2104"
start=$(date +%s)
wait_for "$work/publish.err" "tavi://$address:2104: the scanner now answers at tavi://$address:2108"
"$listen" 0 "$topic" scan 1 10 | grep -q ' rays=1536 ' || fail "not followed within 10 s"
[ $(($(date +%s) - start)) -le 10 ] || fail "followed after more than 10 s"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics.after"
! grep -q "address=\"tavi://$address:2104\"" "$work/diagnostics.after" ||
    fail "the old address stays in /diagnostics"
grep -q 'level=0 name="quillon: Spoof" hardware_id="TV-42"' "$work/diagnostics.after" ||
    fail "the followed scanner is not OK: $(cat "$work/diagnostics.after")"
cat "$work/publish.err"
echo "publish: one scanner per topic, followed by identity, only the configured ones"
