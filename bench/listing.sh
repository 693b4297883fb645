#!/usr/bin/env bash
# The main window's listing with 1000, 5000 and 20000 extra processes against the provider's
# own enumeration: time ratio, longest UI stall and memory per row. Usage: bench/listing.sh
# BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/listing.sh BUILD_DIR}
program=$build/bench/listing/zarvik_bench_listing
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_listing target" >&2; exit 1; }
# shellcheck source=bench/common/room.sh
. "$here/common/room.sh"

results=()
status=0
for n in 1000 5000 20000; do
    if ! room_for_processes "$n"; then
        echo "no room for $n extra processes; their figures are left out" >&2
        status=1
        continue
    fi
    output=$(QT_QPA_PLATFORM=offscreen "$program" "$n" 7)
    grep -v '^bench' <<<"$output"
    while IFS= read -r line; do results+=("$line"); done < <(grep '^bench' <<<"$output")
done
printf '%s\n' "${results[@]}"
exit $status
