#!/usr/bin/env bash
# `quillon-cli publish` seen by a ROS 2 subscriber, run by ctest inside scripts/netns-run (DDS
# discovery multicasts on the namespace's loopback only). Both simulators as scanners; the
# subscriber (ros2-listen) declares the types itself, without type information, XCDR1, with
# rviz2's QoS. Checks topic and type names, the type hash, ray count and angles, no-return rays,
# intensities present and absent, increasing stamps, /diagnostics per scanner, a power cycle of
# each scanner (publishing resumes on the same topic), --topic and --frame-id, --record with
# the outage of a power cycle, and a clean end at SIGTERM.
#   publish-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3" listen="$4"
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"
start_tavi() {  # [SIMULATOR OPTIONS...]
    "$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 "$@" >>"$work/tavi.log" 2>&1 &
    tavi=$!
    pids+=($tavi)
}
start_orva() {
    "$orva20_sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 --data-port 2368 --points 32 \
        >>"$work/orva.log" 2>&1 &
    orva=$!
    pids+=($orva)
}
tavi_topic=/quillon/sim_000001/scan
orva_topic=/quillon/orva20c_sim_000001/scan

start_tavi
start_orva
"$cli" publish tavi://127.0.0.1:2104 orva20://127.0.0.1 2>"$work/publish.err" &
publish=$!
pids+=($publish)

"$listen" 0 "$tavi_topic" scan 5 30 >"$work/tavi.scan" || fail "no TAVI scans"
"$listen" 0 "$orva_topic" scan 5 30 >"$work/orva.scan" || fail "no ORVA-20 scans"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics" || fail "no diagnostics"
cat "$work/tavi.scan" "$work/orva.scan" "$work/diagnostics"

hash_scan="typehash=RIHS01_64c191398013af96509d518dac71d5164f9382553fce5c1f8cca5be7924bd828;"
hash_diag="typehash=RIHS01_5a8a36efb05fb25070fa0fb3810290c0e6cd4862b54a8fb975a1ee8dc55a333e;"
grep -qx "topic=rt$tavi_topic type=sensor_msgs::msg::dds_::LaserScan_ user_data=$hash_scan" \
    "$work/tavi.scan" || fail "TAVI topic, type or hash"
grep -qx "topic=rt$orva_topic type=sensor_msgs::msg::dds_::LaserScan_ user_data=$hash_scan" \
    "$work/orva.scan" || fail "ORVA-20 topic, type or hash"
grep -qx "topic=rt/diagnostics type=diagnostic_msgs::msg::dds_::DiagnosticArray_ user_data=$hash_diag" \
    "$work/diagnostics" || fail "diagnostics topic, type or hash"

# Every scan: rays as many as ROS computes from the angles, from -135 deg to the last ray,
# no-return samples +Inf (never 0), intensities from TAVI, none from ORVA-20, frame "laser".
check_scans() {
    local file="$1" rays="$2" angle_max="$3" intensities="$4"
    local n
    n=$(grep -c "^scan .* frame_id=laser rays=$rays rays_from_angles=$rays angle_min=-2.3561945 angle_max=$angle_max .* zero=0 intensities=$intensities age_ms=[0-9.-]*\$" "$file")
    [ "$n" -eq 5 ] || fail "$file: $n of 5 scans as expected"
    grep -q ' inf=[1-9]' "$file" || fail "$file: no no-return rays"
    grep -o 'stamp=[0-9.]*' "$file" | cut -d= -f2 | sort -c -n -u || fail "$file: stamps not increasing"
}
check_scans "$work/tavi.scan" 2304 2.3541491 2304   # 8 x 288 samples
check_scans "$work/orva.scan" 768 2.3500586 0        # 24 x 32 samples
grep -q '^diagnostics .* status=2$' "$work/diagnostics" || fail "two statuses"
grep -q 'level=0 name="quillon: TAVI-S1 SIM-000001" hardware_id="SIM-000001" message="streaming at' \
    "$work/diagnostics" || fail "TAVI status"
grep -q 'level=0 name="quillon: ORVA-20C ORVA20C-SIM-000001" hardware_id="ORVA20C-SIM-000001"' \
    "$work/diagnostics" || fail "ORVA-20 status"
grep -q "topic=\"$tavi_topic\" link=\"streaming\"" "$work/diagnostics" || fail "status values"
grep -q 'model="TAVI-S1" serial="SIM-000001" firmware="0201" address="tavi://127.0.0.1:2104"' \
    "$work/diagnostics" || fail "TAVI status values"

# Power cycles: each scanner off and on again; publishing resumes on the same topic, and each
# transition is one line.
kill "$tavi"; wait "$tavi" 2>/dev/null || true
wait_for "$work/publish.err" "tavi://127.0.0.1:2104: .*; reconnecting"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics.down"
grep -q 'level=2 name="quillon: TAVI-S1 SIM-000001"' "$work/diagnostics.down" ||
    fail "TAVI not in error while off: $(cat "$work/diagnostics.down")"
start_tavi
wait_for "$work/publish.err" "tavi://127.0.0.1:2104: scans again"
"$listen" 0 "$tavi_topic" scan 3 30 >/dev/null || fail "no TAVI scans after its power cycle"
kill "$orva"; wait "$orva" 2>/dev/null || true
wait_for "$work/publish.err" "orva20://127.0.0.1: .*; reconnecting"
start_orva
wait_for "$work/publish.err" "orva20://127.0.0.1: scans again"
"$listen" 0 "$orva_topic" scan 3 30 >/dev/null || fail "no ORVA-20 scans after its power cycle"
[ "$(grep -c 'reconnecting' "$work/publish.err")" -eq 2 ] || fail "reconnections told more than once"

kill -TERM "$publish"
wait "$publish" || fail "publish exit $? at SIGTERM"
grep -q "tavi://127.0.0.1:2104: [0-9]* scans published on $tavi_topic" "$work/publish.err" ||
    fail "no closing line"
cat "$work/publish.err"

# One scanner on a topic and frame of its own, on another domain.
ROS_DOMAIN_ID=7 "$cli" publish tavi://127.0.0.1:2104 --topic /scan --frame-id base_laser \
    --record "$work/publish.mcap" 2>"$work/publish2.err" &
publish=$!
pids+=($publish)
"$listen" 7 /scan scan 1 30 >"$work/scan" || fail "nothing on /scan in domain 7"
grep -q 'frame_id=base_laser rays=2304' "$work/scan" || fail "$(cat "$work/scan")"
# A power cycle while recording: its outage goes into the recording, as `stream` writes it.
kill "$tavi"; wait "$tavi" 2>/dev/null || true
wait_for "$work/publish2.err" "tavi://127.0.0.1:2104: .*; reconnecting"
start_tavi
wait_for "$work/publish2.err" "tavi://127.0.0.1:2104: scans again"
kill -INT "$publish"
wait "$publish" || fail "publish exit $? at SIGINT"
# --record: what was published, on its topic, in an MCAP file that `summary` reads.
"$cli" summary "$work/publish.mcap" >"$work/summary" || fail "summary of the publish recording"
grep -q "^topic: *\/scan" "$work/summary" && grep -q "^scans: *[1-9]" "$work/summary" &&
    grep -q "^closed: *yes" "$work/summary" || fail "publish recording: $(cat "$work/summary")"
grep -q "^outages: *1$" "$work/summary" && grep -q "for [0-9.]* s on /scan: " "$work/summary" ||
    fail "publish recording without its outage: $(cat "$work/summary")"

# A scanner that sends blocks that never complete a scan, from the start: the stall is said and
# publish reconnects; once the scanner sends whole scans again, it publishes.
kill "$tavi"; wait "$tavi" 2>/dev/null || true
start_tavi --fault "trickle on"
"$cli" publish tavi://127.0.0.1:2104 2>"$work/publish3.err" &
publish=$!
pids+=($publish)
wait_for "$work/publish3.err" "tavi://127.0.0.1:2104: stream stalled: no scan for 3 s; reconnecting"
kill "$tavi"; wait "$tavi" 2>/dev/null || true
start_tavi
wait_for "$work/publish3.err" "tavi://127.0.0.1:2104: scans again"
"$listen" 0 "$tavi_topic" scan 3 30 >/dev/null || fail "no TAVI scans after the trickle"
kill -TERM "$publish"
wait "$publish" || fail "publish exit $? at SIGTERM after the trickle"
echo "publish: both families on ROS 2, through power cycles and a trickling scanner"
