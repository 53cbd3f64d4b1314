#!/usr/bin/env bash
# A robot with three scanners, run by ctest inside scripts/netns-run (DDS discovery multicasts on
# the namespace's loopback only): two TAVI simulators and an ORVA-20 one mounted at known poses
# (one pitched, one upside down) in the room the simulators share, `quillon-cli publish` with
# their poses, filters and a merge, and ROS 2-style subscribers that write what they receive to
# files. robot-check.js decodes those with @foxglove/rosmsg2-serialization from the messages'
# .msg definitions and checks them against the room; it draws the merged cloud into
# build/artifacts/robot-merged-cloud.png.
#   robot-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM ROS2_DUMP ROS2_LISTEN CHECK_JS
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3" dump="$4" listen="$5" check="$6"
command -v node >/dev/null || { echo "SKIP: no node"; exit 77; }
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
ip link set lo multicast on

fail() { echo "FAIL: $*"; echo "--- publish:"; cat "$work/publish.err" || true; exit 1; }

# The poses: x, y, z (metres), roll, pitch, yaw (degrees), as the config file gives them.
front_left="0.35,0.25,0.15,0,0,90"
rear_left="-0.35,0.25,0.2,0,2,180"
front_right="0.35,-0.25,0.15,180,0,-45"   # upside down
"$tavi_sim" --bind 127.0.0.1 --port 2104 --bootloader-port 2105 --serial SIM-000001 \
    --frequency 15 --points 288 --room-pose "$front_left" >"$work/tavi1.log" 2>&1 &
pids+=($!)
"$tavi_sim" --bind 127.0.0.1 --port 2114 --bootloader-port 2115 --serial SIM-000002 \
    --frequency 20 --points 192 --room-pose "$rear_left" >"$work/tavi2.log" 2>&1 &
pids+=($!)
"$orva20_sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 --data-port 2368 --points 64 \
    --room-pose "$front_right" >"$work/orva.log" 2>&1 &
orva=$!
pids+=($orva)

pose() { IFS=, read -r x y z r p w <<<"$1"; echo "{parent: base_link, x: $x, y: $y, z: $z, roll: $r, pitch: $p, yaw: $w}"; }
cat >"$work/robot.yaml" <<YAML
merge: {frame: base_link, scan_topic: /scan, cloud_topic: /points, angle_min: -3.14159265,
        angle_max: 3.14159265, angle_increment: 0.00174533, period: 0.1, max_late: 0.1}
scanners:
  - match: tavi://127.0.0.1:2104
    topic: /front_left/scan
    frame_id: front_left_laser
    pose: $(pose "$front_left")
    filters:
      - range: {min: 0.05, max: 29}
      - box: {min_x: -0.45, max_x: 0.45, min_y: -0.35, max_y: 0.35}
  - match: tavi://127.0.0.1:2114
    topic: /rear_left/scan
    frame_id: rear_left_laser
    pose: $(pose "$rear_left")
    filters:
      - polygon: [[-0.45, -0.35], [0.45, -0.35], [0.45, 0.35], [-0.45, 0.35]]
      - speckle: {max_distance: 0.2, window: 2, min_neighbors: 1}
  - match: orva20://127.0.0.1
    topic: /front_right/scan
    frame_id: front_right_laser
    pose: $(pose "$front_right")
    filters:
      - box: {min_x: -0.45, max_x: 0.45, min_y: -0.35, max_y: 0.35}
      - shadows: {min_angle: 5, max_angle: 175, window: 1, neighbors: 0}
YAML

"$cli" publish --config "$work/robot.yaml" tavi://127.0.0.1:2104 tavi://127.0.0.1:2114 \
    orva20://127.0.0.1 --record "$work/robot.mcap" --record-unfiltered 2>"$work/publish.err" &
publish=$!
pids+=($publish)

# Every scanner's own topic first, then the merged ones while those still run, so each merged
# stamp can be found among the scans it was made of.
for t in front_left rear_left front_right; do
    mkdir -p "$work/$t"
    "$dump" 0 "/$t/scan" scan 40 60 "$work/$t" &
    pids+=($!)
    eval "dump_$t=\$!"
done
"$listen" 0 /front_right/scan scan 2 60 >/dev/null || fail "no scans on /front_right/scan"
mkdir -p "$work/scan" "$work/points" "$work/tf"
"$dump" 0 /scan scan 5 60 "$work/scan" || fail "no merged scan"
"$dump" 0 /points cloud 5 60 "$work/points" || fail "no merged cloud"
for t in front_left rear_left front_right; do
    eval "wait \$dump_$t" || fail "fewer than 40 scans on /$t/scan"
done
# A subscriber that starts long after /tf_static was sent still gets it.
"$dump" 0 /tf_static tf 1 30 "$work/tf" --transient-local || fail "no /tf_static for a late subscriber"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics" || fail "no diagnostics"
cat "$work/diagnostics"
grep -q 'name="quillon: merge" hardware_id="base_link" message="merging 3 of 3 scanners"' \
    "$work/diagnostics" || fail "merge status"
for t in front_left rear_left front_right; do
    grep -q "topic=\"/$t/scan\".* rays filtered=\"[1-9][0-9]*\"" "$work/diagnostics" ||
        fail "$t: the footprint filtered nothing"
done

QUILLON_ARTIFACTS="${QUILLON_ARTIFACTS:-}" node "$check" "$work" "$front_left" "$rear_left" \
    "$front_right" || fail "robot-check.js"

# A scanner that stalls leaves the merge after one period and is said in /diagnostics.
kill -STOP "$orva"
stalled=0
for _ in $(seq 30); do
    "$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics.stalled" || true
    if grep -q 'level=1 name="quillon: merge" hardware_id="base_link" message="merging 2 of 3 scanners; left out: front_right_laser"' \
        "$work/diagnostics.stalled"; then
        stalled=1
        break
    fi
done
[ "$stalled" -eq 1 ] || fail "stalled scanner: $(cat "$work/diagnostics.stalled")"
kill -CONT "$orva"

kill -TERM "$publish"
wait "$publish" || fail "publish exit $? at SIGTERM"
grep -q '[1-9][0-9]* merges published on /scan and /points' "$work/publish.err" || fail "closing line"
# --record: the merged outputs, /tf_static and the unfiltered scans each on a channel.
for topic in /scan /points /tf_static /front_left/scan /front_left/scan/unfiltered \
    /front_right/scan/unfiltered; do
    grep -aq "$topic" "$work/robot.mcap" || fail "no channel $topic in the recording"
done
cat "$work/publish.err"
echo "robot: three scanners at their poses, merged into one scan and cloud in base_link"
