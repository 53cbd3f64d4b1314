#!/usr/bin/env bash
# Newer-family discovery, measured through `quillon-cli list` inside an isolated namespace with a
# dual-stack avahi-daemon (scripts/netns-run --avahi), so nothing is announced on a real network:
#   idle    two announced scanners; over 10 s after they are listed, the CPU share and the
#           wake-ups (context switches) per second of the discovery thread, from /proc;
#   fleet   N announced scanners (static Avahi services, default 200); how many of them
#           `quillon-cli list --seconds S` (default 3) lists;
#   late    avahi-daemon starts 1 s after `quillon-cli list --seconds 8`, with two scanners
#           announced: how many of them it lists.
#
#   bench/tavi/run-discovery-bench.sh QUILLON_CLI [idle|fleet|late|all] [N] [S]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "${1:-}" != "--inner" ]; then
    [ $# -ge 1 ] || { echo "usage: $0 QUILLON_CLI [idle|fleet|all] [N] [S]" >&2; exit 2; }
    cli="$(realpath "$1")"
    exec "$root/scripts/netns-run" --avahi -- "$0" --inner "$cli" "${2:-all}" "${3:-200}" "${4:-3}"
fi
cli="$2"
what="$3"
fleet="$4"
seconds="$5"

# Static services are read by avahi-daemon on --reload; the namespace's own mount of the folder
# keeps the machine's /etc untouched.
services="$(mktemp -d)"
trap 'rm -rf "$services"' EXIT
mount --bind "$services" /etc/avahi/services

announce() {  # announce COUNT PREFIX
    rm -f "$services"/*.service
    for i in $(seq -w 1 "$1"); do
        cat > "$services/$2-$i.service" <<SERVICE
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>$2 $i</name>
  <service><type>_tavi._tcp</type><port>$((3000 + 10#$i))</port><txt-record>model=TAVI-S1</txt-record></service>
</service-group>
SERVICE
    done
    avahi-daemon --reload
    # Wait until Avahi itself has all of them (both protocols).
    for _ in $(seq 200); do
        n=$(avahi-browse -p -t -k _tavi._tcp 2>/dev/null | grep -c "^+;q0;IPv4;$2" || true)
        [ "$n" -ge "$1" ] && return 0
        sleep 0.1
    done
    echo "avahi announced only $n of $1" >&2
    return 1
}

# Ticks (utime + stime) and context switches of the thread called tavi-discovery in PID.
sample() {
    for task in /proc/"$1"/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = tavi-discovery ]; then
            stat=$(sed 's/.*) //' "$task/stat")
            ticks=$(echo "$stat" | awk '{print $12 + $13}')
            switches=$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")
            echo "$ticks $switches"
            return 0
        fi
    done
    return 1
}

if [ "$what" = idle ] || [ "$what" = all ]; then
    announce 2 Idle
    "$cli" list --seconds 16 >/dev/null 2>&1 &
    pid=$!
    sleep 4  # listed well before: the window measures the idle state only
    first=$(sample $pid) || { echo "no tavi-discovery thread" >&2; kill $pid; exit 1; }
    start=$(date +%s.%N)
    sleep 10
    last=$(sample $pid)
    end=$(date +%s.%N)
    wait $pid || true
    hz=$(getconf CLK_TCK)
    read -r t0 s0 <<<"$first"
    read -r t1 s1 <<<"$last"
    awk -v t="$((t1 - t0))" -v s="$((s1 - s0))" -v hz="$hz" -v a="$start" -v b="$end" 'BEGIN {
        w = b - a
        printf "idle discovery thread: %.2f %% of a core, %.1f wake-ups/s (%d switches in %.1f s)\n",
               100 * t / hz / w, s / w, s, w }'
fi

if [ "$what" = fleet ] || [ "$what" = all ]; then
    announce "$fleet" Fleet
    start=$(date +%s.%N)
    listed=$("$cli" list --seconds "$seconds" 2>/dev/null | grep -c "Fleet " || true)
    end=$(date +%s.%N)
    awk -v n="$listed" -v f="$fleet" -v s="$seconds" -v a="$start" -v b="$end" 'BEGIN {
        printf "fleet: list --seconds %s listed %d of %d announced scanners (ran %.1f s)\n",
               s, n, f, b - a }'
fi

if [ "$what" = late ] || [ "$what" = all ]; then
    announce 2 Late
    avahi-daemon --kill
    while avahi-daemon --check; do sleep 0.1; done
    "$cli" list --seconds 8 >"$services/late.out" 2>"$services/late.err" &
    pid=$!
    sleep 1
    avahi-daemon --no-drop-root --no-chroot --no-rlimits -f /run/netns-run/avahi-daemon.conf -D
    wait $pid || true
    listed=$(grep -c "Late " "$services/late.out" || true)
    echo "late avahi-daemon (1 s after list --seconds 8): listed $listed of 2 announced scanners"
    avahi-daemon --kill || true
fi
