# Shared by the netns tests of `publish`, `stream` and the live view that ctest runs inside
# scripts/netns-run: a work directory and the processes started, both cleaned up at exit; DDS
# multicast on the namespace's loopback; `fail` (with publish's standard error from
# $work/publish.err; a test may define its own after sourcing) and a bounded `wait_for`.
# Sourced, not run.
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
ip link set lo multicast on

fail() { echo "FAIL: $*"; echo "--- publish:"; cat "$work/publish.err" || true; exit 1; }
# Waits (up to 40 s) until FILE has COUNT (default 1) lines matching PATTERN.
wait_for() {
    local file="$1" pattern="$2" count="${3:-1}"
    for _ in $(seq 400); do
        [ "$(grep -c -- "$pattern" "$file" 2>/dev/null || true)" -ge "$count" ] && return 0
        sleep 0.1
    done
    fail "no \"$pattern\" (x$count) in $file"
}
