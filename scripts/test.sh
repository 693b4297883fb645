#!/usr/bin/env bash
# Command two: installs what is missing, builds, and runs every test; then the hardened run:
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the parsers'
# fuzzers for a bounded time each, and clang-tidy over src/. Exits non-zero when anything fails.
#
#   bash scripts/test.sh           everything (what CI runs)
#   bash scripts/test.sh --quick   the normal build and its tests only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
[ "${1:-}" = --quick ] && quick=true

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
step() { printf '\n== %s\n' "$*"; }

bash "$root/scripts/deps.sh" --tests

step "build and test"
bash "$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
$quick && exit 0

step "sanitizers: build and test under ASan and UBSan"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON \
    >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
    ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

step "fuzzers: each parser for a bounded time"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DZARVIK_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target zarvik_fuzzers
bash "$root/tests/platform/management/fuzz/run.sh" "$root/build-fuzz" "${ZARVIK_FUZZ_SECONDS:-30}"

step "clang-tidy over src/"
run-clang-tidy -quiet -p "$root/build" -j "$jobs" "$root/src/" >"$root/build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$root/build/clang-tidy.log" | sort -u
    echo "clang-tidy found problems (full log: build/clang-tidy.log)" >&2
    exit 1
}
echo "clang-tidy: clean"
