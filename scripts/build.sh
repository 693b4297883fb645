#!/usr/bin/env bash
# Configures and builds Zarvik in build/ (the program is build/zarvik).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j"$jobs"
