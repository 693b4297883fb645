#!/usr/bin/env bash
# The program's start-up time and idle memory against a minimal Qt Widgets program, each on a
# virtual display of its own. Usage: bench/startup.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/startup.sh BUILD_DIR}
program=$build/bench/startup/zarvik_bench_startup
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_startup target" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (xvfb)" >&2; exit 1; }
"$program" 9
