#!/usr/bin/env bash
# Command two: installs what is missing, builds, and runs every test. Exits non-zero when a
# test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
