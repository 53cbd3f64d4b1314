#!/usr/bin/env bash
# `quillon-cli stream` through power cycles of both simulators (separate processes, so that a
# power cycle really frees the scanner's ports), run by ctest inside scripts/netns-run: the
# stream says "reconnecting", then that scans come again, ends with its outages and exit code 0,
# and its recording's summary lists the outage; a scanner still lost at the end makes it say so
# and exit 1; a scanner that trickles blocks that never complete a scan is reconnected. A newer-family scanner that goes away closes its connection, which is said at
# once; the older family's UDP link only falls silent.
#   stream-reconnect-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3"
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"
# The library's fail, with what stream said.
fail() { echo "FAIL: $*"; cat "$work"/stream.* 2>/dev/null || true; exit 1; }
power_on() {  # FAMILY [trickle]
    local trickle=()
    if [ "$1" = tavi ]; then
        [ "${2:-}" = trickle ] && trickle=(--fault "trickle on")
        "$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 "${trickle[@]}" \
            >>"$work/sim.log" 2>&1 &
    else
        [ "${2:-}" = trickle ] && trickle=(--trickle)
        "$orva20_sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 --data-port 2368 \
            "${trickle[@]}" >>"$work/sim.log" 2>&1 &
    fi
    sim=$!
    pids+=($sim)
}
power_off() { kill "$sim"; wait "$sim" 2>/dev/null || true; }

for family in tavi orva20; do
    device=$([ "$family" = tavi ] && echo tavi://127.0.0.1:2104 || echo orva20://127.0.0.1)
    lost=$([ "$family" = tavi ] && echo "connection closed by the scanner" || echo "stream stalled: no scan for 3 s")
    power_on "$family"
    for _ in $(seq 100); do "$cli" info "$device" >/dev/null 2>&1 && break; sleep 0.1; done

    "$cli" stream "$device" --record "$work/$family.mcap" >"$work/stream.out" 2>"$work/stream.err" &
    stream=$!
    pids+=($stream)
    wait_for "$work/stream.out" " [1-9][0-9]* complete"
    power_off
    wait_for "$work/stream.out" "$device: $lost; reconnecting"
    power_on "$family"
    wait_for "$work/stream.out" "scans from $device again"
    kill -INT "$stream"
    wait "$stream" || fail "$device: exit $? after a recovered outage"
    grep -q "outages of $device: 1, .* ($lost)\$" "$work/stream.out" ||
        fail "$device: no outage in the summary"
    "$cli" summary "$work/$family.mcap" >"$work/summary" || fail "$device: summary of the recording"
    grep -q "^outages:   1\$" "$work/summary" && grep -q ": $lost\$" "$work/summary" ||
        fail "$device: the recording has no outage: $(cat "$work/summary")"
    [ "$(grep -c 'reconnecting' "$work/stream.out")" -eq 1 ] || fail "$device: told more than once"
    grep "reconnecting\|again\|outages" "$work/stream.out"

    # Lost for good.
    "$cli" stream "$device" >"$work/stream.out" 2>"$work/stream.err" &
    stream=$!
    pids+=($stream)
    wait_for "$work/stream.out" " [1-9][0-9]* complete"
    power_off
    wait_for "$work/stream.out" "; reconnecting"
    kill -INT "$stream"
    code=0
    wait "$stream" || code=$?
    [ "$code" -eq 1 ] || fail "$device: exit $code when lost at the end"
    grep -q "$device: stream: lost at the end ($lost)" "$work/stream.err" ||
        fail "$device: no word of the loss"
    cat "$work/stream.err"

    # Blocks that never complete a scan, from the start: a stall, and the stream reconnects
    # until whole scans come.
    power_on "$family" trickle
    for _ in $(seq 100); do "$cli" info "$device" >/dev/null 2>&1 && break; sleep 0.1; done
    "$cli" stream "$device" >"$work/stream.out" 2>"$work/stream.err" &
    stream=$!
    pids+=($stream)
    wait_for "$work/stream.out" "$device: stream stalled: no scan for 3 s; reconnecting"
    power_off
    power_on "$family"
    wait_for "$work/stream.out" "scans from $device again"
    kill -INT "$stream"
    wait "$stream" || fail "$device: exit $? after a trickle"
    power_off
done
echo "stream: reconnected through power cycles of both families and from trickling scanners"
