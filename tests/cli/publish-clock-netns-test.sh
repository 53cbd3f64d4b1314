#!/usr/bin/env bash
# Stamps and scan periods of `quillon-cli publish` from scanners whose timestamps count in
# different units, seen by a ROS 2 subscriber; run by ctest inside scripts/netns-run. For each
# unit (1 us, 1 ms per block from just before the 32-bit wrap with a counter restart in
# mid-stream, 10 us per scan): once the stamps come from the scanner's clock, a scan's stamp is
# within 50 ms of its receipt (the scan takes 29 ms of that at 30 Hz) at the median: a loaded
# machine holds up deliveries now and then, which is no error of the stamps; none may be beyond a
# second or in the future, where a stamp that lags or runs slow ends up) and never goes
# backwards, scan_time is within 2 % of the period, and /diagnostics is OK with no block lost.
# Prints the stamp error (age minus the 7/8 of a period the scan takes after its first ray)
# at the 50th and 99th percentile.
#   publish-clock-netns-test.sh QUILLON_CLI TAVI_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" listen="$3"
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"
topic=/quillon/sim_000001/scan
period=0.0333333  # 30 Hz

# Checks the scans in FILE: age, scan_time, increasing stamps; prints the percentiles.
check_scans() {
    local file="$1" name="$2"
    grep -o 'stamp=[0-9.]*' "$file" | cut -d= -f2 | sort -c -n -u || fail "$name: stamps not increasing"
    awk -v period="$period" -v name="$name" '
        /^scan / {
            for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
            # Never in the future, never far behind; the median within 50 ms.
            if (v["age_ms"] < 0 || v["age_ms"] > 1000) { print name ": age " v["age_ms"] " ms"; bad = 1 }
            late += v["age_ms"] > 50; scans++
            d = v["scan_time"] / period - 1
            if (d < -0.02 || d > 0.02) { print name ": scan_time " v["scan_time"]; bad = 1 }
            print v["age_ms"], v["age_ms"] - 875 * period, v["scan_time"] > "/dev/stderr"
        }
        END {
            if (late * 2 > scans) { print name ": " late " of " scans " scans more than 50 ms old"; bad = 1 }
            exit bad
        }' "$file" 2>"$work/ages" || fail "$name: scans out of bounds"
    local n
    n=$(wc -l <"$work/ages")
    [ "$n" -ge 20 ] || fail "$name: only $n scans"
    percentile() { cut -d' ' -f"$1" "$work/ages" | sort -g | sed -n "$(( (n * $2 + 99) / 100 ))p"; }
    echo "$name: $n scans, age p50 $(percentile 1 50) ms p99 $(percentile 1 99) ms," \
        "stamp error p50 $(percentile 2 50) ms p99 $(percentile 2 99) ms," \
        "scan_time $(percentile 3 50) s"
}
# /diagnostics of a healthy stream: OK, no block lost, stamps from the scanner's clock with the
# unit (in TICK_UNIT) learned within 0.5 %.
check_healthy() {
    local name="$1" unit="$2" scale="$3"
    "$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics" || fail "$name: no diagnostics"
    grep -q 'level=0 name="quillon: TAVI-S1 SIM-000001" .* message="streaming at' "$work/diagnostics" ||
        fail "$name: not OK: $(cat "$work/diagnostics")"
    grep -q 'blocks lost="0"' "$work/diagnostics" || fail "$name: blocks lost: $(cat "$work/diagnostics")"
    local tick
    tick=$(grep -o "stamps=\"scanner clock, 1 tick = [0-9.]* $unit\"" "$work/diagnostics" |
        grep -o '= [0-9.]*' | cut -c3-) || fail "$name: stamps: $(cat "$work/diagnostics")"
    awk -v t="$tick" -v s="$scale" 'BEGIN { exit !(t / s > 0.995 && t / s < 1.005) }' ||
        fail "$name: learned 1 tick = $tick $unit"
    echo "$name: /diagnostics $(grep -o 'level=[0-9] \|message="[^"]*"\|blocks lost="[^"]*"\|stamps="[^"]*"' \
        "$work/diagnostics" | tr '\n' ' ')"
}

run() {
    local name="$1" unit="$2" shown="$3" scale="$4" restart="$5"
    shift 5
    "$tavi_sim" --bind 127.0.0.1 --port 2104 --control-port 2106 --frequency 30 \
        --timestamp-unit "$unit" "$@" >"$work/tavi.log" 2>&1 &
    local sim=$!
    pids+=($sim)
    "$cli" publish tavi://127.0.0.1:2104 2>"$work/publish.err" &
    local publish=$!
    pids+=($publish)
    wait_for "$work/publish.err" "stamps from the scanner clock"
    "$listen" 0 "$topic" scan 60 30 >"$work/scans" || fail "$name: no scans"
    check_scans "$work/scans" "$name"
    check_healthy "$name" "$shown" "$scale"
    if [ "$restart" = restart ]; then
        exec 3<>/dev/tcp/127.0.0.1/2106
        echo "clock restart" >&3
        read -r answer <&3
        exec 3>&-
        [ "$answer" = ok ] || fail "clock restart: $answer"
        "$listen" 0 "$topic" scan 60 30 >"$work/scans" || fail "$name: no scans after the restart"
        check_scans "$work/scans" "$name, after a counter restart"
        check_healthy "$name, after a counter restart" "$shown" "$scale"
    fi
    kill -TERM "$publish"
    wait "$publish" || fail "publish exit $?"
    kill "$sim"
    wait "$sim" 2>/dev/null || true
}

run "1 us per block" 1us us 1 none
run "1 ms per block, from before the wrap" 1ms ms 1 restart --timestamp-start 4294965000
run "10 us per scan" 10us us 10 none --timestamp-per-scan
echo "publish: stamps and scan periods from scanner clocks in three units"
