#!/usr/bin/env bash
# Command two: installs what is missing, builds, and runs every test; then the conventions
# (clang-format and shellcheck over every source file and script), and the hardened run: the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the parsers' fuzzers
# for a bounded time each, and clang-tidy over src/. Every stage runs, also after one failed;
# the end shows one line per stage (passed or failed, and its time), and the exit status is
# non-zero when any failed.
#
#   bash scripts/test.sh           everything (what CI runs)
#   bash scripts/test.sh --quick   the packages, the normal build and its tests only
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
case "${1:-}" in
"") ;;
--quick) quick=true ;;
*)
    echo "usage: test.sh [--quick]" >&2
    exit 2
    ;;
esac

# Qt wants a UTF-8 locale and says so at every start without one: where the environment names
# no locale at all, the tests and the build get C.UTF-8. A locale that is set stays as it is.
[ -n "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ] || export LC_CTYPE=C.UTF-8

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

summary=()
failed=0
# stage NAME FUNCTION: runs the function in a shell of its own that stops at its first failure.
stage() {
    local name=$1 started=$SECONDS status
    printf '\n== %s\n' "$name"
    (
        set -e
        "$2"
    )
    status=$?
    if [ "$status" -eq 0 ]; then
        summary+=("$(printf '%-16s passed %6d s' "$name" $((SECONDS - started)))")
    else
        summary+=("$(printf '%-16s FAILED %6d s  (exit status %d)' "$name" $((SECONDS - started)) "$status")")
        failed=$((failed + 1))
    fi
}

packages() { bash "$root/scripts/deps.sh" --tests; }

build_and_test() {
    bash "$root/scripts/build.sh"
    ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
}

# The files as git tracks them, or every one below the top folder where this is no clone.
sources() {
    if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$root" ls-files -z -- "$@"
    else
        local patterns=() pattern
        for pattern in "$@"; do patterns+=(-o -name "$pattern"); done
        (cd "$root" && find . -path './build*' -prune -o -path ./.git -prune -o \
            \( -false "${patterns[@]}" \) -type f -printf '%P\0')
    fi
}

conventions() {
    local status=0
    (cd "$root" && sources '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror) || {
        echo "clang-format: the files above differ from .clang-format (clang-format -i FILE)" >&2
        status=1
    }
    # The remote agent is sh read from standard input, without a shebang, and splits its words
    # on purpose (set -f): it is checked as its own test checks it.
    local agent=src/platform/management/remote/agent.sh
    (cd "$root" && sources '*.sh' | grep -zvxF "$agent" | xargs -0 shellcheck &&
        shellcheck -s sh -e SC2086 "$agent") || {
        echo "shellcheck: findings above" >&2
        status=1
    }
    [ "$status" -eq 0 ] && echo "conventions: clean"
    return "$status"
}

sanitizers() {
    cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON \
        >/dev/null
    cmake --build "$root/build-asan" -j"$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
        ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
}

fuzzers() {
    cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DZARVIK_FUZZ=ON >/dev/null
    cmake --build "$root/build-fuzz" -j"$jobs" --target zarvik_fuzzers
    bash "$root/tests/platform/management/fuzz/run.sh" "$root/build-fuzz" "${ZARVIK_FUZZ_SECONDS:-30}"
}

# The release's own clang-tidy, with the checks of .clang-tidy, on the normal build's commands.
clang_tidy() {
    local log="$root/build/clang-tidy.log"
    [ -f "$root/build/compile_commands.json" ] ||
        { echo "clang-tidy: no build/compile_commands.json (the build stage failed)" >&2; return 1; }
    if ! run-clang-tidy -quiet -p "$root/build" -j "$jobs" "$root/src/" >"$log" 2>&1; then
        grep -E 'warning:|error:' "$log" | sort -u
        echo "clang-tidy found problems (full log: build/clang-tidy.log)" >&2
        return 1
    fi
    echo "clang-tidy: clean"
}

stage packages packages
stage "build and test" build_and_test
if ! $quick; then
    stage conventions conventions
    stage sanitizers sanitizers
    stage fuzzers fuzzers
    stage clang-tidy clang_tidy
fi

printf '\n== summary\n'
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
    echo "test: $failed of ${#summary[@]} stages failed" >&2
    exit 1
fi
echo "test: every stage passed"
