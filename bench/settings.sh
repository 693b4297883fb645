#!/usr/bin/env bash
# Reading and saving a settings file of 100,000 keys (11 MB) against one of 10,000 keys, and
# the first read of one of 100 MB, which is beyond the bound.
# Usage: bench/settings.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/settings.sh BUILD_DIR}
program=$build/bench/settings/zarvik_bench_settings
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_settings target" >&2; exit 1; }
"$program" 100000 5
