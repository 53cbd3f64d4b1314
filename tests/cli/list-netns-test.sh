#!/usr/bin/env bash
# `quillon-cli list` with the real discovery, run by ctest inside scripts/netns-run --avahi:
# a TAVI simulator announced through the namespace's avahi-daemon and an ORVA-20 simulator
# answering the broadcast must each be listed exactly once.
#   list-netns-test.sh QUILLON_CLI TAVI_SIM ORVA20_SIM
set -euo pipefail
cli="$1" tavi_sim="$2" orva20_sim="$3"
address=192.168.10.100  # q0 in scripts/netns-run
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

"$tavi_sim" --bind "$address" --announce --name "CLI Test Scanner" >/tmp/cli-list-tavi.log 2>&1 &
pids+=($!)
"$orva20_sim" --serial ORVA20C-CLI-TEST >/tmp/cli-list-orva20.log 2>&1 &
pids+=($!)

# Wait (bounded) until the announcement resolves, so the discovery window sees it.
for _ in $(seq 200); do
    avahi-browse -rtp _tavi._tcp 2>/dev/null | grep -q '^=;.*;_tavi._tcp;' && break
    sleep 0.1
done

out="$("$cli" list --json --seconds 4)"
echo "$out"
tavi_rows=$(grep -o "\"device\":\"tavi://$address:2104\"" <<<"$out" | wc -l)
orva_rows=$(grep -o '"device":"orva20://[0-9.]*"' <<<"$out" | wc -l)
grep -q '"serial":"SIM-000001"' <<<"$out" || { echo "no TAVI serial"; exit 1; }
grep -q '"serial":"ORVA20C-CLI-TEST"' <<<"$out" || { echo "no ORVA-20 serial"; exit 1; }
grep -q '"name":"CLI Test Scanner"' <<<"$out" || { echo "no TAVI name"; exit 1; }
[ "$tavi_rows" -eq 1 ] || { echo "TAVI listed $tavi_rows times"; exit 1; }
[ "$orva_rows" -eq 1 ] || { echo "ORVA-20 listed $orva_rows times"; exit 1; }

# The table a person reads, and a look-up by serial number through the same discovery.
"$cli" list --seconds 3
"$cli" get ORVA20C-CLI-TEST identity.model | grep -qx ORVA-20C
echo "list found each scanner once"
