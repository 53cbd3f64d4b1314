#!/usr/bin/env bash
# Runs inside `scripts/netns-run --addr 192.168.10.161/24` (q0 also has 192.168.10.100/24): the
# simulated scanner's bootloader answers at the fixed address, as a real one does.
#   1. a missing image, and (last) a computer without the bootloader's network, are refused
#      before the scanner is touched;
#   2. a full update ends with the new firmware running, seen at the scanner's address;
#   3. a failed verification leaves the scanner in its bootloader, and `firmware bootloader`
#      finishes the update from there;
#   4. an unanswered commit is reported by the version the scanner runs after its restart;
#   5. Ctrl+C stops an update before anything is committed and says where the scanner is.
#   firmware-netns-test.sh CLI TAVI_SIM
set -euo pipefail
cli="$1"
sim="$2"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; cat "$work"/*.out; exit 1; }

start_sim() {  # NAME [OPTIONS...]; sets $port (its control port) and $sim_pid
    local name="$1"
    shift
    "$sim" --reboot-delay 300 --control-port 0 "$@" >"$work/$name.out" 2>&1 &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 200); do
        if grep -q "scanner on" "$work/$name.out"; then
            port=$(sed -n 's/.*control on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name.out")
            return 0
        fi
        sleep 0.05
    done
    echo "simulator $name did not start" >&2
    cat "$work/$name.out" >&2
    exit 1
}

control() {  # PORT COMMAND: the simulator's one-line answer
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    echo "$2" >&3
    local line
    read -r line <&3
    exec 3<&-
    echo "$line"
}

run_cli() {  # NAME ARGS...: runs quillon-cli, keeps its output, sets $code
    local name="$1"
    shift
    set +e
    "$cli" "$@" </dev/null >"$work/$name.cli.out" 2>"$work/$name.cli.err"
    code=$?
    set -e
    echo "\$ quillon-cli $*   [exit $code]"
    cat "$work/$name.cli.out" "$work/$name.cli.err"
}

image() {  # PATH VERSION: an image the simulator reports as VERSION once committed
    { printf 'FWVERSION=%s;' "$2"; head -c 3000 /dev/urandom; } >"$1"
}

start_sim scanner --bind 192.168.10.100 --port 2104 --bootloader-bind 192.168.10.161 \
    --bootloader-port 2105 --firmware 0201
image "$work/fw-0500.bin" 0500
image "$work/fw-0600.bin" 0600

# 1. A missing image: refused, the scanner untouched.
run_cli missing firmware tavi://192.168.10.100 "$work/none.bin" --yes
[ "$code" -eq 2 ] || fail "missing image: exit $code"
grep -q "no such file; nothing was sent to the scanner" "$work/missing.cli.err" || fail "missing image: message"
control "$port" status | grep -q "mode=scanner .* reboots=0 " || fail "missing image touched the scanner"

# 2. A full update.
run_cli update firmware tavi://192.168.10.100 "$work/fw-0500.bin" --yes
[ "$code" -eq 0 ] || fail "update: exit $code"
for line in "^image    .*fw-0500.bin, 3015 bytes, MD5 [0-9a-f]\{32\}$" \
    "^network  192.168.10.100/24 (q0) reaches the bootloader at 192.168.10.161:2105$" \
    "^scanner  tavi://192.168.10.100:2104, TAVI-S1, serial SIM-000001, firmware 0201$" \
    "^connect  192.168.10.161:2105 connected$" "^begin    done$" "^write    3015 bytes in " \
    "^end      done$" "^verify   the scanner's MD5 digest matches$" "^commit   acknowledged$" \
    "^reboot   requested$" "^tavi://192.168.10.100:2104 answers, firmware 0201 -> 0500: updated$"; do
    grep -q "$line" "$work/update.cli.out" || fail "update: no line $line"
done
control "$port" status | grep -q "mode=scanner .*firmware=0500 " || fail "update: firmware not 0500"

# 3. The bootloader refuses the digest: not committed, the scanner waits in its bootloader;
#    the retry from there finishes.
control "$port" "bootfail verify" >/dev/null
run_cli refused firmware tavi://192.168.10.100 "$work/fw-0600.bin" --yes
[ "$code" -eq 1 ] || fail "refused verification: exit $code"
grep -q "^verify   FAILED$" "$work/refused.cli.out" || fail "refused verification: no FAILED step"
grep -q "Firmware verification failed; nothing was committed: the scanner keeps its firmware and waits in its bootloader at 192.168.10.161:2105; try again with \`quillon-cli firmware bootloader .*fw-0600.bin\`" \
    "$work/refused.cli.err" || fail "refused verification: message"
control "$port" status | grep -q "mode=bootloader .*firmware=0500 " || fail "not left in the bootloader"
control "$port" "bootfail none" >/dev/null
run_cli retry firmware bootloader "$work/fw-0600.bin" --yes
[ "$code" -eq 0 ] || fail "retry: exit $code"
grep -q "^firmware written, verified and committed; the scanner restarts" "$work/retry.cli.out" ||
    fail "retry: outcome"
for _ in $(seq 200); do
    control "$port" status | grep -q "mode=scanner .*firmware=0600 " && break
    sleep 0.05
done
control "$port" status | grep -q "mode=scanner .*firmware=0600 " || fail "retry: firmware not 0600"

# 4. The commit goes unanswered (the scanner carries it out): the scanner is restarted all the
#    same, and only the version it runs then tells that the update is in place.
image "$work/fw-0700.bin" 0700
control "$port" "bootmute commit" >/dev/null
run_cli unanswered firmware tavi://192.168.10.100 "$work/fw-0700.bin" --yes
[ "$code" -eq 0 ] || fail "unanswered commit: exit $code"
grep -q "^commit   no answer$" "$work/unanswered.cli.out" || fail "unanswered commit: commit step"
grep -q "^reboot   requested all the same$" "$work/unanswered.cli.out" || fail "unanswered commit: reboot"
grep -q "^tavi://192.168.10.100:2104 answers, firmware 0600 -> 0700: updated (the commit went unanswered, but the new firmware runs)$" \
    "$work/unanswered.cli.out" || fail "unanswered commit: outcome"
control "$port" "bootmute none" >/dev/null

# 5. Ctrl+C while the bootloader is awaited (here none answers): stopped at the next attempt,
#    nothing committed, and the message says where the scanner is.
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
"$cli" firmware bootloader "$work/fw-0500.bin" --yes </dev/null >"$work/stopped.cli.out" \
    2>"$work/stopped.cli.err" &
cli_pid=$!
for _ in $(seq 600); do  # until it catches SIGINT (bit 2 of SigCgt)
    mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$cli_pid/status" 2>/dev/null || true)
    [ -n "$mask" ] && (( 0x$mask & 2 )) && break
    sleep 0.05
done
kill -INT "$cli_pid"
set +e
wait "$cli_pid"
code=$?
set -e
echo "\$ quillon-cli firmware bootloader fw-0500.bin --yes   [Ctrl+C, exit $code]"
cat "$work/stopped.cli.out" "$work/stopped.cli.err"
[ "$code" -eq 1 ] || fail "stopped: exit $code"
grep -q "^connect  192.168.10.161:2105 stopped$" "$work/stopped.cli.out" || fail "stopped: connect step"
grep -q "bootloader 192.168.10.161:2105: firmware: stopped; nothing was committed: the scanner keeps its firmware and is on its way into its bootloader (or already there); finish with \`quillon-cli firmware bootloader .*fw-0500.bin\`" \
    "$work/stopped.cli.err" || fail "stopped: message"
start_sim again --bind 192.168.10.100 --port 2104 --bootloader-port 0

# 6. No interface on the bootloader's network: refused, the scanner untouched.
before=$(control "$port" status | sed -n 's/.* reboots=\([0-9]*\) .*/\1/p')
ip addr flush dev q0
ip addr add 10.20.30.40/24 dev q0
run_cli nonet firmware tavi://192.168.10.100 "$work/fw-0500.bin" --yes
[ "$code" -eq 3 ] || fail "no network: exit $code"
grep -q "this computer has no interface on the bootloader's network: .* (10.20.30.40/24 (q0)) contains it.* nothing was sent to the scanner$" \
    "$work/nonet.cli.err" || fail "no network: message"
after=$(control "$port" status | sed -n 's/.* reboots=\([0-9]*\) .*/\1/p')
[ "$before" = "$after" ] || fail "no network: the scanner was touched ($before -> $after reboots)"
echo "6 passed, 0 failed"
