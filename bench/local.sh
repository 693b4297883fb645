#!/usr/bin/env bash
# The local provider's listing and termination against /proc itself, ps and pkill, with 1000
# and 5000 extra processes. Usage: bench/local.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/local.sh BUILD_DIR}
program=$build/bench/local/zarvik_bench_local
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_local target" >&2; exit 1; }
if ! command -v ps >/dev/null || ! command -v pkill >/dev/null; then
    echo "needs ps and pkill (procps)" >&2
    exit 1
fi

# Each child is one process of this user; make sure the limit leaves room for 5000 of them.
limit=$(ulimit -u)
if [ "$limit" != unlimited ] && [ "$limit" -lt 6000 ]; then
    echo "ulimit -u is $limit; 5000 children need more" >&2
    exit 1
fi

results=()
for n in 1000 5000; do
    output=$("$program" "$n" 11)
    grep -v '^bench:' <<<"$output"
    while IFS= read -r line; do results+=("$line"); done < <(grep '^bench:' <<<"$output")
done
printf '%s\n' "${results[@]}"
