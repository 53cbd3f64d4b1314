#!/usr/bin/env bash
# The live view of a robot, run by ctest inside scripts/netns-run: a TAVI and an ORVA-20
# simulator mounted at known poses (the ORVA-20 upside down) in the room the simulators share,
# `publish --foxglove` with their poses on /tf_static and their merge on /scan. Clients that
# come later each get /tf_static once (tf-static-test.js). The page in
# Debian's chromium (page-test.js robot) places each scanner by its pose, so both draw the same
# walls; the screenshot goes to ARTIFACTS/live-view-robot.png.
#   live-view-robot-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM NODE_DIR ARTIFACTS
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3" node_dir="$4" artifacts="$5"
# shellcheck source=../cli/publish-test-lib.sh
source "$(dirname "$0")/../cli/publish-test-lib.sh"
[ -d "$node_dir/node_modules" ] || { echo "skipped: npm ci in $node_dir first (scripts/deps)"; exit 77; }

# x, y, z (metres), roll, pitch, yaw (degrees)
front_left="0.35,0.25,0.15,0,0,90"
front_right="0.35,-0.25,0.15,180,0,-45"   # upside down
"$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 \
    --room-pose "$front_left" >"$work/tavi.log" 2>&1 &
pids+=($!)
"$orva20_sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 --data-port 2368 \
    --room-pose "$front_right" >"$work/orva.log" 2>&1 &
pids+=($!)
pose() { IFS=, read -r x y z r p w <<<"$1"; echo "{parent: base_link, x: $x, y: $y, z: $z, roll: $r, pitch: $p, yaw: $w}"; }
cat >"$work/robot.yaml" <<YAML
foxglove: 8765
merge: {frame: base_link, scan_topic: /scan, cloud_topic: /points}
scanners:
  - match: tavi://127.0.0.1:2104
    topic: /front_left/scan
    frame_id: front_left_laser
    pose: $(pose "$front_left")
  - match: orva20://127.0.0.1
    topic: /front_right/scan
    frame_id: front_right_laser
    pose: $(pose "$front_right")
YAML
"$cli" publish --config "$work/robot.yaml" tavi://127.0.0.1:2104 orva20://127.0.0.1 \
    2>"$work/publish.err" &
publish=$!
pids+=($publish)
wait_for "$work/publish.err" "live view on http://127.0.0.1:8765/"
# The poses as quaternions (x, y, z, w): a yaw of 90 degrees; upside down, then a yaw of -45.
node "$node_dir/tf-static-test.js" 127.0.0.1:8765 base_link \
    front_left_laser=0.35,0.25,0.15,0,0,0.70710678,0.70710678 \
    front_right_laser=0.35,-0.25,0.15,0.92387953,-0.38268343,0,0 ||
    fail "tf-static-test.js: exit $?"
mkdir -p "$artifacts"
node "$node_dir/page-test.js" http://127.0.0.1:8765/ "$artifacts/live-view-robot.png" robot ||
    fail "page-test.js robot: exit $?"
kill -TERM "$publish"
wait "$publish" || fail "publish exit $? at SIGTERM"
echo "live view: a robot's scanners at their poses and their merge"
