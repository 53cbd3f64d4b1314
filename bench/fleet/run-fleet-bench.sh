#!/usr/bin/env bash
# Fleet benchmark: many scanners of both families on one isolated network, and what listing
# them costs quillon-cli and the window. For each size T it announces N = min(T/2, 200)
# newer-family scanners through DNS-SD (three real simulators among bare announcements) and has
# T - N older-family scanners answer the discovery broadcast, each from an address of its own
# (fleet_responder); then, under a 1,024-file limit:
#   - quillon-cli list --json (3 s and 10 s): scanners listed per family, wall time, peak RSS,
#     peak descriptors, exit status;
#   - the window under Xvfb: alive or not after 20 s, then 10 s idle: CPU per thread, RSS,
#     descriptors.
#
#   bench/fleet/run-fleet-bench.sh BIN_DIR RESPONDER [SIZES...]     (default sizes 100 300 1000)
#
# BIN_DIR holds cli/quillon-cli, app/quillon and tools/tavi_sim/quillon-tavi-sim (a build
# directory; TAVI_SIM may name the simulator elsewhere); RESPONDER is the fleet_responder
# program. Without app/quillon the window is skipped. Runs itself inside
# scripts/netns-run --avahi (root); nothing leaves the namespace.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "$1" && pwd)"
responder="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 300 1000)

if [ -z "${FLEET_BENCH_INNER:-}" ]; then
    exec env FLEET_BENCH_INNER=1 "$root/scripts/netns-run" --avahi -- "$0" "$bin" "$responder" \
        "${sizes[@]}"
fi

cli="$bin/cli/quillon-cli"
app="$bin/app/quillon"
sim="${TAVI_SIM:-$bin/tools/tavi_sim/quillon-tavi-sim}"
real_sims=3
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # A daemon busy with hundreds of services may not heed netns-run's SIGTERM.
    if [ -r /run/avahi-daemon/pid ]; then
        kill -9 "$(cat /run/avahi-daemon/pid)" 2>/dev/null || true
    fi
    umount /etc/avahi/services 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Bare announcements come from a private services folder (this mount namespace only).
mkdir -p "$work/services"
mount --bind "$work/services" /etc/avahi/services

# Consecutive addresses from 10.20.0.1 for the older family, on lo: avahi-daemon ignores lo
# (on q0 it would publish a record for each of them and spin).
add_addresses() {
    python3 - "$1" <<'PY' | ip -batch -
import ipaddress, sys
first = int(ipaddress.IPv4Address("10.20.0.1"))
for i in range(int(sys.argv[1])):
    print(f"addr add {ipaddress.IPv4Address(first + i)}/16 dev lo")
PY
}

# Peak of a process's descriptors and its exit, sampled every 0.1 s.
peak_fds() {
    local pid=$1 peak=0 n
    while kill -0 "$pid" 2>/dev/null; do
        n=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l) || n=0
        [ "$n" -gt "$peak" ] && peak=$n
        sleep 0.1
    done
    echo "$peak"
}

# CPU ticks of each thread of a running process: "tid name ticks" lines.
thread_ticks() {
    for t in /proc/"$1"/task/*; do
        { read -r -a f < "$t/stat"; } 2>/dev/null || continue
        echo "${t##*/} $(tr ' ' _ < "$t/comm" 2>/dev/null) $((f[13] + f[14]))"
    done
}

wait_for_announcements() {
    local want=$1 deadline=$((SECONDS + 60)) n=0
    while [ $SECONDS -lt $deadline ]; do
        n=$(avahi-browse -tp _tavi._tcp 2>/dev/null | awk -F';' '$1=="+" {print $4}' | sort -u |
            wc -l)
        [ "$n" -ge "$want" ] && break
        sleep 1
    done
    echo "$n"
}

printf '%-6s %-5s %-5s | %-30s | %s\n' total tavi orva "quillon-cli list (3 s / 10 s)" window
for total in "${sizes[@]}"; do
    # Newer family: half, at most 200 (avahi-daemon spins with 500 static services here).
    n=$((total / 2 < 200 ? total / 2 : 200))
    m=$((total - n))
    add_addresses "$m"
    "$responder" --first 10.20.0.1 --count "$m" 2>"$work/responder.log" &
    responder_pid=$!
    pids+=("$responder_pid")

    sim_pids=()
    for i in $(seq 1 $real_sims); do
        "$sim" --bind 192.168.10.100 --port $((21040 + i)) --bootloader-port $((21140 + i)) --announce \
            --name "Fleet Simulator $i" --serial "SIM-FLEET-$i" >"$work/sim$i.log" 2>&1 &
        sim_pids+=($!)
        pids+=($!)
    done
    rm -f "$work"/services/*.service
    for i in $(seq 1 $((n - real_sims))); do
        cat > "$work/services/bare$i.service" <<XML
<?xml version="1.0" standalone="no"?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group><name>Fleet Bare $i</name><service><type>_tavi._tcp</type>
<port>$((30000 + i))</port><txt-record>model=TAVI-S1</txt-record></service></service-group>
XML
    done
    avahi-daemon --reload
    announced=$(wait_for_announcements "$n")
    if [ "$announced" -lt "$n" ]; then
        echo "note: avahi-browse saw $announced of $n announcements; avahi-daemon said:" >&2
        tail -n 3 /run/netns-run/avahi.log >&2
    fi

    cli_result=""
    for seconds in 3 10; do
        start=$(date +%s.%N)
        ( ulimit -n 1024; exec "$cli" list --seconds "$seconds" --json ) \
            >"$work/list.json" 2>"$work/list.err" &
        cli_pid=$!
        fds=$(peak_fds "$cli_pid")
        status=0
        wait "$cli_pid" || status=$?
        end=$(date +%s.%N)
        counts=$(python3 - "$work/list.json" <<'PY'
import json, sys
try:
    found = json.load(open(sys.argv[1]))
except Exception:
    print("-/-"); sys.exit()
t = sum(1 for f in found if f["family"] == "tavi")
o = sum(1 for f in found if f["family"] == "orva20")
print(f"{t}/{o}")
PY
)
        cli_result+="$(printf '%s %.1fs fds%s rc%s; ' "$counts" "$(echo "$end - $start" | bc)" "$fds" "$status")"
    done

    # The window: 20 s to settle, then 10 s idle.
    if [ ! -x "$app" ]; then
        printf '%-6s %-5s %-5s | %s | %s\n' "$total" "$n($announced)" "$m" "$cli_result" "not built"
        kill "$responder_pid" "${sim_pids[@]}" 2>/dev/null || true
        wait "$responder_pid" "${sim_pids[@]}" 2>/dev/null || true
        ip -4 addr flush dev lo to 10.20.0.0/16 2>/dev/null || true
        continue
    fi
    ( ulimit -n 1024; exec xvfb-run -a -s "-screen 0 1280x800x24" "$app" ) \
        >"$work/window.out" 2>"$work/window.err" &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    app_pid=""
    for _ in $(seq 1 100); do
        app_pid=$(pgrep -n -x quillon || true)
        [ -n "$app_pid" ] && break
        sleep 0.1
    done
    sleep 20
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        thread_ticks "$app_pid" > "$work/t0"
        sleep 10
        thread_ticks "$app_pid" > "$work/t1"
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$app_pid/status" 2>/dev/null || echo 0)
        fds=$(ls "/proc/$app_pid/fd" 2>/dev/null | wc -l)
        hz=$(getconf CLK_TCK)
        # Per thread name (threads of one name summed, their count in brackets), % of a core.
        per_thread=$(join <(sort "$work/t0") <(sort "$work/t1") |
            awk -v hz="$hz" '{c = ($5 - $3) * 100 / hz / 10; tot += c; sum[$2] += c; n[$2]++}
                END {for (k in sum) if (sum[k] >= 0.1) printf "%s[%d] %.1f%%, ", k, n[k], sum[k];
                     printf "total %.1f%%", tot}')
        window="alive, RSS $((rss / 1024)) MB, $fds fds, CPU $per_thread"
        if ! kill -0 "$app_pid" 2>/dev/null; then
            window="DEAD within 30 s: $(grep -m1 -E 'what|terminate' "$work/window.err" || tail -1 "$work/window.err")"
        fi
        kill "$app_pid" 2>/dev/null || true
    else
        window="DEAD within 20 s: $(grep -m1 -E 'what|terminate' "$work/window.err" || tail -1 "$work/window.err")"
    fi
    wait "$xvfb_pid" 2>/dev/null || true

    printf '%-6s %-5s %-5s | %s | %s\n' "$total" "$n($announced)" "$m" "$cli_result" "$window"

    kill "$responder_pid" "${sim_pids[@]}" 2>/dev/null || true
    wait "$responder_pid" "${sim_pids[@]}" 2>/dev/null || true
    ip -4 addr flush dev lo to 10.20.0.0/16 2>/dev/null || true
done
