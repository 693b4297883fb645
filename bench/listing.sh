#!/usr/bin/env bash
# The main window's listing with 5000 extra processes against the provider's own enumeration:
# time ratio, longest UI stall and memory per row. Usage: bench/listing.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/listing.sh BUILD_DIR}
program=$build/bench/listing/zarvik_bench_listing
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_listing target" >&2; exit 1; }

# Each child is one process of this user; make sure the limit leaves room for 5000 of them.
limit=$(ulimit -u)
if [ "$limit" != unlimited ] && [ "$limit" -lt 6000 ]; then
    echo "ulimit -u is $limit; 5000 children need more" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$program" 5000 7
