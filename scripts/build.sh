#!/usr/bin/env bash
# Configures and builds Zarvik in build/ (the program is build/zarvik): every target, or only
# the ones given, as in `build.sh --target zarvik_program`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Qt's tools want a UTF-8 locale and say so at every run without one: where the environment
# names no locale at all, the build gets C.UTF-8. A locale that is set stays as it is.
[ -n "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ] || export LC_CTYPE=C.UTF-8
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j"$jobs" "$@"
