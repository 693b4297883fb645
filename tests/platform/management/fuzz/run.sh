#!/usr/bin/env bash
# Runs each parser fuzzer (of the management parsers here, and of the settings file's format in
# tests/platform/settings/fuzz) for SECONDS from its seed corpus and past reproducers; fails
# when one crashes. Builds nothing: configure BUILD_DIR with
#   cmake -S . -B BUILD_DIR -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZARVIK_FUZZ=ON
# and build the fuzz_* targets first. Usage: run.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

platform=$(dirname "$(dirname "$here")")
# Each fuzzer as the folder below tests/platform that holds it, and its name.
fuzzers=()
for name in moniker wql proc_stat process_name smbios remote_stream terminate_request; do
    fuzzers+=("management/fuzz/$name")
done
fuzzers+=("settings/fuzz/settings")

status=0
for entry in "${fuzzers[@]}"; do
    folder=${entry%/*}
    name=${entry##*/}
    source=$platform/$folder
    fuzzer=$build/tests/platform/$folder/fuzz_$name
    if [ ! -x "$fuzzer" ]; then
        echo "missing $fuzzer" >&2
        status=1
        continue
    fi
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    mkdir -p "$work/$name" "$work/$name-crash"
    inputs=("$work/$name" "$source/corpus/$name")
    [ -d "$source/regressions/$name" ] && inputs+=("$source/regressions/$name")
    echo "== fuzz_$name for ${seconds}s"
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name-crash/" "${inputs[@]}" >"$work/$name.log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
    else
        status=1
        tail -n 40 "$work/$name.log"
        for artifact in "$work/$name-crash"/*; do
            [ -e "$artifact" ] || continue
            mkdir -p "$source/regressions/$name"
            cp "$artifact" "$source/regressions/$name/"
            echo "reproducer kept: tests/platform/$folder/regressions/$name/$(basename "$artifact")"
        done
    fi
done
exit $status
