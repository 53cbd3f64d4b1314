#!/usr/bin/env bash
# Instructions per scan of `quillon-cli stream` and `quillon-cli publish` (every thread, user
# space) on 2304-sample scans (8 blocks of 288) at 30 Hz from a TAVI simulator, counted by
# callgrind over SECONDS of streaming after a start-up of 6 s: repeatable on a loaded machine,
# where CPU shares are not. Prints the count per scan and the functions that take the most,
# and beside them each one's floor and its ratio to it: for `stream` receiving and decoding
# the same stream (bench_stream_floor: one thread, the CRC and Base64 of the device library,
# nothing else), for `publish` that and putting the same LaserScan on DDS (bench_publish_floor:
# one participant, one writer, one dds_write per scan); `publish --record` against the same.
# With BEFORE_BUILD_DIR the same runs are made with that build's quillon-cli, side by side.
#   bench/cli/run-instruction-bench.sh [SECONDS] [BEFORE_BUILD_DIR]   (root: an isolated
#   network namespace keeps DDS on loopback; PROFILE_DIR=DIR keeps the callgrind profiles)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-10}"
before="${2:-}"
build="$root/build/release"

if [ "${3:-}" != "--inner" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=ON \
        -DQUILLON_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 6 --target quillon-cli quillon-tavi-sim bench_stream_floor \
        bench_publish_floor >/dev/null
    [ -n "$before" ] && before="$(cd "$before" && pwd)"
    exec "$root/scripts/netns-run" -- "$0" "$seconds" "$before" --inner
fi
ip link set lo multicast on
work="$(mktemp -d)"
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port 2120 --bootloader-port 0 \
    --frequency 30 --points 288 --serial BENCH-1 >/dev/null 2>&1 &
sim_pid=$!
sleep 0.5

count() {  # BUILD MODE -> callgrind output file
    local cli="$1/cli/quillon-cli" mode="$2" out="$work/cg.$RANDOM"
    local command=("$cli" "$mode" tavi://127.0.0.1:2120)
    [ "$mode" = publish-record ] &&
        command=("$cli" publish tavi://127.0.0.1:2120 --record "$work/recording.$RANDOM.mcap")
    [ "$mode" = stream-floor ] || [ "$mode" = publish-floor ] &&
        command=("$build/bench/cli/bench_${mode/-/_}" 127.0.0.1 2120 $((seconds + 60)))
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
        "${command[@]}" >/dev/null 2>&1 &
    local pid=$!
    sleep 6
    callgrind_control -i on "$pid" >/dev/null 2>&1 || true
    sleep "$seconds"
    callgrind_control -i off "$pid" >/dev/null 2>&1 || true
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" || true
    # PROFILE_DIR keeps the profiles, for callgrind_annotate.
    [ -z "${PROFILE_DIR:-}" ] || [ ! -f "$out" ] || cp "$out" "$PROFILE_DIR/callgrind.$(basename "$1").$mode.$RANDOM"
    echo "$out"
}

calls() {  # FILE FUNCTION -> how often it was called (the sum over its callers)
    callgrind_annotate --tree=caller "$1" 2>/dev/null | awk -v name="$2" '
        !NF { sum = 0; next }
        /^ *[0-9,]+ .*< / && match($0, /\([0-9,]+x\)/) {
            count = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", count); sum += count; next }
        /\* / && index($0, name) && !done { print sum; done = 1 }'
}

declare -A floor_per_scan
report() {  # LABEL FILE FLOOR: FLOOR is the mode's floor, or "is-floor" for a floor's own run
    local total scans
    total="$(callgrind_annotate "$2" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')"
    if [ "$3" = is-floor ]; then
        scans=$(($(calls "$2" 'tavi_sdk::crc16') / 8))
        floor_per_scan[$1]=$((total / scans))
    else
        scans="$(calls "$2" 'ScanHealth::onScan')"
    fi
    python3 -c 'import sys; t, s, f = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
ratio = "".join(f", {t / s / int(v):.2f} x the {n}" for n, v in
                (p.split("=") for p in f.split(",") if p))
print(f"{sys.argv[1]}: {t / s / 1000:.0f} K instructions per scan ({s} scans){ratio}")' \
        "$1" "$total" "$scans" "$( [ "$3" = is-floor ] || for n in $3; do
            echo -n "${n/-/ }=${floor_per_scan[$n]},"; done)"
    callgrind_annotate "$2" 2>/dev/null | awk -v scans="$scans" '
        /file:function/ { on = 1; getline; next }
        on && NF && n < 8 { gsub(",", "", $1); sub(/\[.*/, ""); name = $0; sub(/^[ 0-9.(%)]*/, "", name);
            sub(/\(.*/, "", name); printf "    %6.1f K  %s\n", $1 / scans / 1000, name; n++ }'
}

# The floors first: the ratios below need them.
for floor in stream-floor publish-floor; do
    echo "== $floor"
    report "$floor" "$(count "$build" "$floor")" is-floor
    sleep 1  # the simulator drops the floor's connection, which never stops its stream
done
for mode in stream publish publish-record; do
    echo "== ${mode/-record/ --record}"
    floors="publish-floor stream-floor"
    [ "$mode" = stream ] && floors="stream-floor"
    if [ -n "$before" ]; then
        report "before" "$(count "$before" "$mode")" "$floors"
    fi
    report "after" "$(count "$build" "$mode")" "$floors"
done
