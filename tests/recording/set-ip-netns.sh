#!/usr/bin/env bash
# Runs inside scripts/netns-run (q0 = 192.168.10.100/24): an address change that the simulated
# scanner applies is verified at the new address; one it never answers at is reported as not
# verified, with the way back.
#   set-ip-netns.sh CLI TAVI_SIM ORVA20_SIM
set -euo pipefail
cli="$1"
sim="$2"
legacy_sim="$3"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start_sim() {  # NAME PORT [OPTIONS...]
    local name="$1" port="$2"
    shift 2
    "$sim" --bind 192.168.10.100 --address 192.168.10.100 --port "$port" --bootloader-port 0 \
        --reboot-delay 300 "$@" >"$work/$name.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        grep -q "scanner on" "$work/$name.out" && return 0
        sleep 0.05
    done
    echo "simulator $name did not start"; cat "$work/$name.out"; exit 1
}

fail() { echo "FAIL: $*"; cat "$work"/*.out; exit 1; }

# 1. Applied: the scanner answers at the new address.
start_sim applies 2104 --apply-address
set +e
"$cli" set-ip tavi://192.168.10.100 192.168.10.42 255.255.255.0 --yes >"$work/ok.out" 2>"$work/ok.err"
code=$?
set -e
cat "$work/ok.out" "$work/ok.err"
[ "$code" -eq 0 ] || fail "set-ip exited $code"
grep -q "^tavi://192.168.10.42:2104 answers, serial SIM-000001: address changed$" "$work/ok.out" ||
    fail "no verified outcome"
ip -4 addr show dev q0 | grep -q "192.168.10.42/24" || fail "the simulator did not add the address"

# 2. Never answers at the new address: not verified, with the way back.
start_sim stays 2106
set +e
"$cli" set-ip tavi://192.168.10.100:2106 192.168.10.43 255.255.255.0 --yes >"$work/no.out" 2>"$work/no.err"
code=$?
set -e
cat "$work/no.out" "$work/no.err"
[ "$code" -eq 1 ] || fail "set-ip exited $code"
grep -q "not verified: no answer at the new address within 30 s" "$work/no.err" || fail "no 'not verified'"
grep -q "try tavi://192.168.10.100:2106" "$work/no.err" || fail "no way back by the old address"
grep -q "quillon-cli list" "$work/no.err" || fail "no hint to list"
# 3. The older family: a command answers at the new address.
"$legacy_sim" --bind 192.168.10.100 --address 192.168.10.100 --data-port 2399 --apply-address \
    >"$work/legacy.out" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    grep -q "commands on" "$work/legacy.out" && break
    sleep 0.05
done
set +e
"$cli" set-ip orva20://192.168.10.100 192.168.10.44 255.255.255.0 --yes >"$work/legacy-ok.out" \
    2>"$work/legacy-ok.err"
code=$?
set -e
cat "$work/legacy-ok.out" "$work/legacy-ok.err"
[ "$code" -eq 0 ] || fail "legacy set-ip exited $code"
grep -q "^orva20://192.168.10.44 answers, serial ORVA20C-SIM-000001: address changed$" \
    "$work/legacy-ok.out" || fail "no verified outcome for the older family"
echo "1 passed, 0 failed"
