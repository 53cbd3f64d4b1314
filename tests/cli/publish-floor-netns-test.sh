#!/usr/bin/env bash
# The floor of `publish` (bench_publish_floor) seen by a ROS 2 subscriber, next to `publish`
# itself on the same simulator, run by ctest inside scripts/netns-run: both writers declare the
# same type and type hash, and their scans have the same rays, angles, range limits, frame id
# and intensities, with no-return rays as +Inf and the scan period of the simulator, so the
# floor's figures count the work of the same messages.
#   publish-floor-netns-test.sh QUILLON_CLI TAVI_SIM BENCH_PUBLISH_FLOOR ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" floor="$3" listen="$4"
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"

"$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 --serial BENCH-1 \
    >"$work/tavi.log" 2>&1 &
pids+=($!)
wait_for "$work/tavi.log" "scanner on"
"$floor" 127.0.0.1 2104 120 /floor/scan base_laser >"$work/floor.out" 2>&1 &
pids+=($!)
"$cli" publish tavi://127.0.0.1:2104 --frame-id base_laser 2>"$work/publish.err" &
pids+=($!)

"$listen" 0 /floor/scan scan 5 60 >"$work/floor.scan" || fail "no scans from the floor"
"$listen" 0 /quillon/bench_1/scan scan 5 60 >"$work/publish.scan" || fail "no scans from publish"
cat "$work/floor.scan" "$work/publish.scan"

# What must be equal: the writer's type and USER_DATA, and per scan every field that does not
# depend on the time or the scene.
shape() {
    sed -n 's/^topic=[^ ]* //p' "$1"
    grep '^scan ' "$1" | sed -E 's/ (stamp|time_increment|scan_time|inf|age_ms)=[^ ]*//g'
}
[ "$(shape "$work/floor.scan")" = "$(shape "$work/publish.scan")" ] ||
    fail "the floor's scans differ from publish's"
shape "$work/floor.scan" | grep -q "frame_id=base_laser rays=2304 rays_from_angles=2304 .* nan=0 zero=0 intensities=2304" ||
    fail "the floor's scans are not 2304 rays with intensities"
# Every scan but the first (no period yet): scan_time near 1/30 s and some rays without a
# return, as publish has them.
for file in "$work/floor.scan" "$work/publish.scan"; do
    grep '^scan ' "$file" | tail -n +2 | awk '{
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (v["scan_time"] < 0.030 || v["scan_time"] > 0.037 || v["inf"] == 0 || v["inf"] >= 2304)
            { print "bad scan: " $0; bad = 1 } } END { exit bad }' || fail "scan period or no-return rays in $file"
done
echo "PASS"
