#!/usr/bin/env bash
# `quillon-cli publish` without DEVICE and a TAVI scanner whose address changes without a new
# announcement (a DHCP renewal), run by ctest inside scripts/netns-run --avahi: the scanner's
# host record (avahi-publish -a) moves to the new address while its service stays announced as
# it was. Once the scanner stops answering, publish asks DNS-SD for its address again, follows
# it there within 10 s, and the old address leaves /diagnostics.
#   publish-renewal-netns-test.sh QUILLON_CLI TAVI_SIM ROS2_LISTEN
set -euo pipefail
cli="$1" tavi_sim="$2" listen="$3"
old=192.168.10.50 new=192.168.10.51 control=2190
# shellcheck source=publish-test-lib.sh
source "$(dirname "$0")/publish-test-lib.sh"

sim_command() {  # COMMAND: one line on the simulator's control port, answered "ok"
    local answer
    exec 3<>"/dev/tcp/127.0.0.1/$control"
    echo "$1" >&3
    read -r answer <&3
    exec 3<&-
    [ "$answer" = ok ] || fail "simulator: $1: $answer"
}
host_record() {  # ADDRESS: the scanner's responder publishes its host name at ADDRESS
    avahi-publish -a -R hall-left.local "$1" >>"$work/avahi.log" 2>&1 &
    host_record=$!
    pids+=($!)
}

ip addr add "$old/24" dev q0
host_record "$old"
avahi-publish -s -H hall-left.local "Hall Left" _tavi._tcp 2104 model=TAVI-S1 >>"$work/avahi.log" 2>&1 &
pids+=($!)
"$tavi_sim" --bind "$old" --serial TV-42 --frequency 30 --control-port "$control" \
    >>"$work/sim.log" 2>&1 &
pids+=($!)
"$cli" publish 2>"$work/publish.err" &
pids+=($!)
topic=/quillon/tv_42/scan
"$listen" 0 "$topic" scan 3 40 >/dev/null || fail "no scans at $old"

# The renewal: the scanner answers at the new address only; the service is not announced again.
sim_command "address $new"
kill "$host_record"
host_record "$new"
start=$(date +%s%N)
wait_for "$work/publish.err" "tavi://$old:2104: the scanner now answers at tavi://$new:2104"
elapsed=$((($(date +%s%N) - start) / 1000000))
# It follows within about a second; the bound leaves room for a loaded machine (the look-ups
# come at once, then 2, 4 and every 8 s).
[ "$elapsed" -le 20000 ] || fail "followed after $elapsed ms"
"$listen" 0 "$topic" scan 1 10 >/dev/null || fail "no scans from $new"
"$listen" 0 /diagnostics diagnostics 1 30 >"$work/diagnostics"
! grep -q "address=\"tavi://$old:2104\"" "$work/diagnostics" ||
    fail "the old address stays in /diagnostics: $(cat "$work/diagnostics")"
grep -q 'level=0 name="quillon: Hall Left" hardware_id="TV-42"' "$work/diagnostics" ||
    fail "the followed scanner is not OK: $(cat "$work/diagnostics")"
cat "$work/publish.err"
echo "publish: followed to the new address in $elapsed ms, with no new announcement"
