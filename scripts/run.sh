#!/usr/bin/env bash
# Command one: installs what is missing, builds, and starts Zarvik. Without a display it starts
# the program on a virtual one (Xvfb), saves a screenshot a few seconds later and keeps the
# program running until Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
# Only the program and what it needs; scripts/test.sh builds the tests and benchmarks.
bash "$root/scripts/build.sh" --target zarvik_program
program="$root/build/zarvik"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty); starting Zarvik on a virtual display (Xvfb)."
xvfb_pid=""
program_pid=""
display_file=$(mktemp)
runtime_dir=""
# The program goes first, then its display: the other way round, the program would see its
# display vanish and say so.
cleanup() {
    trap - EXIT INT TERM
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "$display_file"
    [ -n "$runtime_dir" ] && rm -rf "$runtime_dir"
    return 0
}
trap cleanup EXIT
trap 'echo; echo "run: stopping"; exit 0' INT TERM

# A session without a desktop (over SSH, say) may have no runtime folder; Qt wants one, private
# to the user. This one lasts as long as the run.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    runtime_dir=$(mktemp -d)
    export XDG_RUNTIME_DIR="$runtime_dir"
fi

# Xvfb picks a free display itself and writes its number once it accepts clients. It and the
# program run in sessions of their own, so Ctrl-C in the terminal reaches only this script,
# which then stops them in order; should the script be killed outright, they end with it.
setsid setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "run: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$display_file" ] || { echo "run: Xvfb did not start in time" >&2; exit 1; }
DISPLAY=":$(head -n1 "$display_file")"
export DISPLAY
echo "run: virtual display $DISPLAY"

QT_QPA_PLATFORM=xcb setsid setpriv --pdeathsig KILL "$program" &
program_pid=$!
sleep 4
if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid" && status=0 || status=$?
    program_pid=""
    echo "run: Zarvik ended early (exit status $status)" >&2
    exit 1
fi
screenshot="$root/build/zarvik-screenshot.png"
import -display "$DISPLAY" -window root "$screenshot"
echo "run: screenshot of the virtual display saved to $screenshot"
# There is no window manager to draw the title bar, so say which windows are up.
for window in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    echo "run: window \"$(xdotool getwindowname "$window")\" is shown"
done
echo "run: Zarvik is running on $DISPLAY; press Ctrl-C to stop it."
wait "$program_pid" || true
program_pid=""
