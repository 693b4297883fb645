#!/usr/bin/env bash
# The local provider's listing and termination against /proc itself, ps and pkill, with 1000,
# 5000 and 20000 extra processes. Usage: bench/local.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/local.sh BUILD_DIR}
program=$build/bench/local/zarvik_bench_local
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_local target" >&2; exit 1; }
if ! command -v ps >/dev/null || ! command -v pkill >/dev/null; then
    echo "needs ps and pkill (procps)" >&2
    exit 1
fi
# shellcheck source=bench/common/room.sh
. "$here/common/room.sh"

# N, listing runs, kill runs (each of which starts 3 N processes), kill warm-up runs: the runs at
# 1000 warm the paths that the later sizes take; at 5000 seven, since pkill's own time scatters
# by a quarter from run to run; at 20000 one, where starting the processes costs minutes.
sizes=("1000 11 5 1" "5000 9 7 0" "20000 5 1 0")
results=()
status=0
for size in "${sizes[@]}"; do
    read -r n runs kills warmups <<<"$size"
    if ! room_for_processes "$n"; then
        echo "no room for $n extra processes; their figures are left out" >&2
        status=1
        continue
    fi
    output=$("$program" "$n" "$runs" "$kills" "$warmups")
    grep -v '^bench' <<<"$output"
    while IFS= read -r line; do results+=("$line"); done < <(grep '^bench' <<<"$output")
done
printf '%s\n' "${results[@]}"
exit $status
