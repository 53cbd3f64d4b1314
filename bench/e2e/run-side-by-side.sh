#!/usr/bin/env bash
# Runs the cost floor of Qt painting (bench_e2e_streaming --floor) and Quillon's window on the
# same stream of 2304-sample scans at 30 Hz from one TAVI simulator on loopback, interleaved and
# repeated, and prints each one's CPU (% of one core: min / median / max) and the ratio
# Quillon / floor, under Xvfb at 1280x800 on the xcb platform and on the offscreen platform.
#
#   bench/e2e/run-side-by-side.sh [-n ALTERNATIONS] [-s SECONDS] [-p "xcb offscreen"]
#                                 [-b BEFORE_BUILD_DIR]
#
# -b adds a third contender: the bench_e2e_streaming of another Release build (e.g. an older
# commit built into build/before), run in the same alternation, so that a before and an after
# ratio come from the same run. The machine's load changes the figures; the interleaving is
# there so that both sides see the same load.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
alternations=3
seconds=20
platforms="xcb offscreen"
before=""
while getopts "n:s:p:b:" opt; do
    case "$opt" in
    n) alternations="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    p) platforms="$OPTARG" ;;
    b) before="$(cd "$OPTARG" && pwd)" ;;
    *) exit 2 ;;
    esac
done
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_e2e_streaming quillon-tavi-sim >/dev/null
if [[ -n "$before" && ! -x "$before/bench/e2e/bench_e2e_streaming" ]]; then
    echo "no $before/bench/e2e/bench_e2e_streaming" >&2
    exit 2
fi

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
port="$(free_port)"
control="$(free_port)"
data="$(free_port)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# Loopback only: no announcement, no broadcast.
"$build/tools/tavi_sim/quillon-tavi-sim" --bind 127.0.0.1 --port "$port" --bootloader-port 0 \
    --control-port "$control" --oob --oob-port "$data" --frequency 30 --points 288 \
    >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$control") 2>/dev/null && break
    sleep 0.05
done

if [[ " $platforms " == *" xcb "* ]]; then
    display=97
    while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -e "/tmp/.X11-unix/X$display" ]] && break
        sleep 0.05
    done
fi

contenders=(floor quillon)
[[ -n "$before" ]] && contenders+=(before)
out="$(mktemp -d)"

run() {  # platform contender round
    local binary="$build/bench/e2e/bench_e2e_streaming" extra=()
    case "$2" in
    floor) extra=(--floor) ;;
    before) binary="$before/bench/e2e/bench_e2e_streaming" ;;
    esac
    local env=(QT_QPA_PLATFORM="$1")
    [[ "$1" == xcb ]] && env+=(DISPLAY=":$display")
    env "${env[@]}" "$binary" --port "$port" --control-port "$control" --seconds "$seconds" \
        "${extra[@]}" >"$out/$1.$2.$3" 2>"$out/$1.$2.$3.err"
}

figure() {  # file pattern -> "min median max"
    grep -h "cpu per streaming second" "$@" | awk '{print $5}' | sort -g |
        awk '{v[NR]=$1} END {printf "%.1f %.1f %.1f", v[1], v[int((NR+1)/2)], v[NR]}'
}

for platform in $platforms; do
    echo "== $platform, $alternations alternations of ${seconds} s each"
    for round in $(seq "$alternations"); do
        for contender in "${contenders[@]}"; do
            run "$platform" "$contender" "$round"
            printf '  round %d %-8s cpu %5s %%  lost %s  p99 painted %s ms  waiting max %s\n' \
                "$round" "$contender" \
                "$(awk '/cpu per streaming second/ {print $5}' "$out/$platform.$contender.$round")" \
                "$(awk '/scans lost/ {print $3}' "$out/$platform.$contender.$round")" \
                "$(awk '/last block -> painted/ {print $9}' "$out/$platform.$contender.$round" | tr -d ,)" \
                "$(awk '/scans waiting/ {print $7}' "$out/$platform.$contender.$round" | tr -d ,)"
        done
        # Change the order each round so that neither side always runs first.
        contenders=("${contenders[@]:1}" "${contenders[0]}")
    done
    floor="$(figure "$out/$platform".floor.*)"
    printf '  %-8s cpu %% of one core  min %s  median %s  max %s\n' floor $floor
    floorMedian="$(echo "$floor" | awk '{print $2}')"
    for contender in quillon before; do
        compgen -G "$out/$platform.$contender.*" >/dev/null || continue
        figures="$(figure "$out/$platform.$contender".*)"
        printf '  %-8s cpu %% of one core  min %s  median %s  max %s  median/floor median %s\n' \
            "$contender" $figures \
            "$(echo "$figures $floorMedian" | awk '{printf "%.2f", $2 / $4}')"
    done
done
echo "(per-run output in $out)"
