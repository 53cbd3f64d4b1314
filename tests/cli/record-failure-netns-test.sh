#!/usr/bin/env bash
# Recordings that cannot be written, on a real full filesystem: a small tmpfs mounted in the
# mount namespace scripts/netns-run creates, a file removed while recording, and /dev/full.
# `stream --record` and `publish --record` say the failure at once on standard error while the
# stream and the publishing go on; `publish` has an ERROR status of the recording's own in
# /diagnostics; the count each reports is what `summary` finds in the file; `stream` exits 1.
#   record-failure-netns-test.sh QUILLON_CLI TAVI_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" listen="$3"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true;
      umount "$work/disk" 2>/dev/null || true; rm -rf "$work"' EXIT
ip link set lo multicast on
mkdir "$work/disk"
mount -t tmpfs -o size=2m tmpfs "$work/disk" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }

fail() { echo "FAIL: $*"; for f in "$work"/*.err "$work"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }
wait_for() {  # FILE PATTERN: bounded wait for a line
    for _ in $(seq 600); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no \"$2\" in $1"
}
scans_in() { "$cli" summary "$1" | sed -n 's/^scans: *\([0-9]*\) .*/\1/p'; }

"$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 >"$work/tavi.log" 2>&1 &
pids+=($!)

# stream: the disk fills; said while streaming, exit 1, the count is the file's.
"$cli" stream tavi://127.0.0.1 --record "$work/disk/stream.mcap" --no-compress --seconds 120 \
    >"$work/stream.out" 2>"$work/stream.err" &
stream=$!
pids+=($stream)
wait_for "$work/stream.err" "recording failed: cannot write $work/disk/stream.mcap: No space left on device"
kill -0 "$stream" || fail "stream ended with its recording"
before=$(grep -c "scans/s" "$work/stream.out" || true)
for _ in $(seq 100); do [ "$(grep -c "scans/s" "$work/stream.out")" -gt "$before" ] && break; sleep 0.1; done
[ "$(grep -c "scans/s" "$work/stream.out")" -gt "$before" ] || fail "the stream stopped with its recording"
kill -INT "$stream"
code=0
wait "$stream" || code=$?
[ "$code" -eq 1 ] || fail "stream exit $code after a failed recording"
told=$(sed -n 's/^recorded \([0-9]*\) scans .*/\1/p' "$work/stream.out")
[ -n "$told" ] && [ "$told" -gt 0 ] || fail "no count of recorded scans"
[ "$(scans_in "$work/disk/stream.mcap")" = "$told" ] ||
    fail "stream says $told scans, the file holds $(scans_in "$work/disk/stream.mcap")"
[ "$(grep -c "recording failed" "$work/stream.err")" -eq 2 ] || fail "said at once and at the end"
cp "$work/stream.err" "$work/stream-full.err"

# stream: the file removed while recording.
"$cli" stream tavi://127.0.0.1 --record "$work/removed.mcap" --seconds 120 \
    >"$work/stream.out" 2>"$work/stream.err" &
stream=$!
pids+=($stream)
for _ in $(seq 100); do [ -s "$work/removed.mcap" ] && break; sleep 0.1; done
rm "$work/removed.mcap"
wait_for "$work/stream.err" "recording failed: cannot write $work/removed.mcap: the file was removed"
kill -INT "$stream"
code=0
wait "$stream" || code=$?
[ "$code" -eq 1 ] || fail "stream exit $code after its recording was removed"

# /dev/full: refused before streaming.
code=0
"$cli" stream tavi://127.0.0.1 --record /dev/full --seconds 1 >"$work/full.out" 2>"$work/full.err" || code=$?
[ "$code" -eq 1 ] && grep -q "cannot write /dev/full: No space left on device" "$work/full.err" ||
    fail "/dev/full: exit $code"

# publish: the disk fills; said at once, ERROR in /diagnostics on a status of its own, scans go on.
rm "$work/disk/stream.mcap"
"$cli" publish tavi://127.0.0.1 --topic /scan --record "$work/disk/publish.mcap" --no-compress \
    2>"$work/publish.err" &
publish=$!
pids+=($publish)
wait_for "$work/publish.err" "recording failed: cannot write $work/disk/publish.mcap: No space left on device"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics.out" || fail "no diagnostics"
grep -q 'level=2 name="quillon: recording" hardware_id="" message="recording failed: cannot write' \
    "$work/diagnostics.out" || fail "no ERROR status of the recording"
grep -q 'level=0 name="quillon: TAVI-S1 SIM-000001"' "$work/diagnostics.out" ||
    fail "the scanner's status is not OK"
"$listen" 0 /scan scan 5 30 >/dev/null || fail "publishing stopped with the recording"
kill -TERM "$publish"
code=0
wait "$publish" || code=$?
[ "$code" -eq 1 ] || fail "publish exit $code after a failed recording"
told=$(sed -n 's/.*: recorded \([0-9]*\) scans to .*/\1/p' "$work/publish.err")
[ "$(scans_in "$work/disk/publish.mcap")" = "$told" ] ||
    fail "publish says $told scans, the file holds $(scans_in "$work/disk/publish.mcap")"
cat "$work/stream-full.err" "$work/publish.err"
echo "recording failures: said at once, counted as the file holds them"
