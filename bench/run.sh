#!/usr/bin/env bash
# Runs every benchmark script in bench/ against an optimised build and prints their result lines.
# Usage: bench/run.sh [build-dir]   (default: build-bench, configured here as Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
# Only what the benchmarks run: each script NAME.sh runs the target zarvik_bench_NAME.
targets=()
for script in "$here"/*.sh; do
    name=$(basename "$script" .sh)
    [ "$name" = run ] || targets+=("zarvik_bench_$name")
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null
# A runtime folder of the run's own, so that Qt neither warns nor leaves /tmp/runtime-USER.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
status=0
for script in "$here"/*.sh; do
    [ "$(basename "$script")" = run.sh ] && continue
    echo "== $(basename "$script" .sh)"
    bash "$script" "$build" || status=1
done
exit $status
