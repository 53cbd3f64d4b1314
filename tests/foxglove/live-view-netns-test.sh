#!/usr/bin/env bash
# The live view of `quillon-cli publish --foxglove`, run by ctest inside scripts/netns-run (DDS
# discovery multicasts on the namespace's loopback only). A TAVI simulator at 30 Hz x 2304 rays
# and an ORVA-20 one;
# independent clients: the Foxglove WebSocket protocol's own client and ROS 2 decoder
# (protocol-test.js), and with BROWSER, Debian's chromium driven by playwright-core
# (page-test.js), and Debian's firefox-esr over WebDriver BiDi (firefox-page-test.js), whose
# screenshots go to ARTIFACTS.
#   live-view-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM NODE_DIR ARTIFACTS \
#       [protocol|page|firefox]...
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3" node_dir="$4" artifacts="$5"
shift 5
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(protocol page)
# shellcheck source=../cli/publish-test-lib.sh
source "$(dirname "$0")/../cli/publish-test-lib.sh"
[ -d "$node_dir/node_modules" ] || { echo "skipped: npm ci in $node_dir first (scripts/deps)"; exit 77; }

"$tavi_sim" --bind 127.0.0.1 --port 2104 --frequency 30 --points 288 >"$work/tavi.log" 2>&1 &
pids+=($!)
"$orva20_sim" --bind 127.0.0.1 --peer 127.0.0.1 --port 8200 --data-port 2368 >"$work/orva.log" 2>&1 &
pids+=($!)
"$cli" publish tavi://127.0.0.1:2104 orva20://127.0.0.1 --foxglove 8765 2>"$work/publish.err" &
publish=$!
pids+=($publish)
wait_for "$work/publish.err" "live view on http://127.0.0.1:8765/"
wait_for "$work/publish.err" "publishing on /quillon/sim_000001/scan"
wait_for "$work/publish.err" "publishing on /quillon/orva20c_sim_000001/scan"

for part in "${parts[@]}"; do
    case "$part" in
        protocol)
            node "$node_dir/protocol-test.js" 127.0.0.1:8765 /quillon/sim_000001/scan 2304 \
                "$work/publish.err" || fail "protocol-test.js: exit $?" ;;
        page)
            mkdir -p "$artifacts"
            node "$node_dir/page-test.js" http://127.0.0.1:8765/ "$artifacts/live-view.png" ||
                fail "page-test.js: exit $?" ;;
        firefox)
            mkdir -p "$artifacts"
            status=0
            node "$node_dir/firefox-page-test.js" http://127.0.0.1:8765/ \
                "$artifacts/live-view-firefox.png" || status=$?
            [ "$status" -eq 77 ] && exit 77
            [ "$status" -eq 0 ] || fail "firefox-page-test.js: exit $status" ;;
    esac
done

kill -TERM "$publish"
wait "$publish" || fail "publish exit $? at SIGTERM"
grep -q "foxglove: .* disconnected: [0-9]* messages sent" "$work/publish.err" ||
    fail "no client disconnections told"
echo "live view: the protocol's own client and a browser"
