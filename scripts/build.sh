#!/usr/bin/env bash
# Configures and builds Zarvik in build/ (the program is build/zarvik): every target, or only
# the ones given, as in `build.sh --target zarvik_program`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j"$jobs" "$@"
