#!/usr/bin/env bash
# Figures for recordings (Release build, loopback only):
#  - `quillon-cli stream --record` of 2304-sample scans at 30 Hz from the TAVI simulator:
#    CPU of the CLI without --record, with it (zstd) and with --no-compress, bytes per minute,
#    scans lost (dropped in the summary);
#  - `quillon-cli export --csv` of a synthetic one-hour recording (and a tenth of it, to show
#    that memory does not grow with the length): time and peak memory.
#   bench/recording/run-recording-bench.sh [STREAM_SECONDS] [EXPORT_SECONDS]   (60, 3600)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
hour="${2:-3600}"
build="$root/build/release"
work="$(mktemp -d)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quillon-cli quillon-tavi-sim \
    quillon_synth_recording >/dev/null
cli="$build/cli/quillon-cli"

"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port 0 --bootloader-port 0 \
    --frequency 30 --points 288 >"$work/sim.out" 2>&1 &
sim=$!
trap 'kill -TERM "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -q "scanner on" "$work/sim.out" && break
    sleep 0.05
done
port="$(sed -n 's/.*scanner on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.out")"

cpu() {  # LABEL ARGS...: CPU share of one core over the run
    local label="$1"
    shift
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$cli" "$@" >"$work/out" 2>&1 || true
    read -r user sys wall rss <"$work/time"
    printf '%-28s %6.2f %% of one core (user %.2f s, sys %.2f s over %.1f s), peak %d KiB\n' \
        "$label" "$(echo "($user + $sys) * 100 / $wall" | bc -l)" "$user" "$sys" "$wall" "$rss"
    tail -n 1 "$work/out" | sed 's/^/    /'
}

echo "== stream, 2304 samples at 30 Hz, $seconds s"
cpu "stream" stream "tavi://127.0.0.1:$port" --seconds "$seconds"
for compress in "" --no-compress; do
    cpu "stream --record $compress" stream "tavi://127.0.0.1:$port" --seconds "$seconds" \
        --record "$work/live.mcap" $compress
    "$cli" summary "$work/live.mcap" | sed 's/^/    /'
    size=$(stat -c %s "$work/live.mcap")
    echo "    $(echo "$size * 60 / $seconds / 1000000" | bc -l | xargs printf '%.1f') MB per minute"
    rm -f "$work/live.mcap"
done

echo "== export --csv"
for length in $((hour / 10)) "$hour"; do
    "$build/bench/recording/quillon_synth_recording" "$work/synth.mcap" "$length" >/dev/null
    /usr/bin/time -f "%e %M" -o "$work/time" "$cli" export "$work/synth.mcap" --csv >/dev/null
    read -r wall rss <"$work/time"
    printf '%5d s recording (%d MB): export in %.1f s, peak %d KiB\n' "$length" \
        $(($(stat -c %s "$work/synth.mcap") / 1000000)) "$wall" "$rss"
    rm -f "$work/synth.mcap"
done
