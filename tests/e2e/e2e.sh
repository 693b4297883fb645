#!/usr/bin/env bash
# End-to-end run of the program as a user would drive it: on a virtual display, with real mouse
# clicks and key presses at the places the windows are laid out in (twips / 15 = pixels).
#
# Pass 1: wait for the host name, Get Processes, sort by Name, select the first row (a child of
# a unique name that sorts first), Kill Process: every process of that name ends, and the
# settings file holds the three keys of a first run.
# Pass 2: choose "Prompt before Kill process." in Settings, select a new child of that name,
# Kill Process and answer the confirmation with No: nothing ends.
#
# Then the About window opens and closes, and Exit ends the program. Screenshots of each window
# go to the output folder.
set -euo pipefail

program=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
children=()
xvfb_pid=
app_pid=

cleanup() {
    for pid in "${children[@]}" $app_pid $xvfb_pid; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

px() { echo $((($1 + 7) / 15)); }

# A free display number.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"

# Children of one unique name that sorts before every other process: "!" is the lowest
# character that a process name here begins with.
name="!zk-e2e-$$"
cp /bin/sleep "$work/$name"
start_children() {
    for _ in $(seq "$1"); do
        "$work/$name" 600 &
        children+=($!)
    done
}
count_named() { pgrep -c -x -- "$name" || true; }

# The visible window of exactly this title (xdotool's own search ignores case).
window_named() {
    local title=$1 id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name "^${title//./\\.}\$" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ]; then
                echo "$id"
                return
            fi
        done
        sleep 0.1
    done
    fail "no window titled $title"
}

# Click at the centre of a control given as left top width height in twips.
click() {
    local window=$1 left=$2 top=$3 width=$4 height=$5
    xdotool mousemove --window "$window" "$(px $((left + width / 2)))" "$(px $((top + height / 2)))"
    xdotool click 1
    sleep 0.3
}

shot() {
    xwd -silent -id "$1" | convert xwd:- "$out/$2.png"
    echo "screenshot: $out/$2.png"
}

export XDG_CONFIG_HOME="$work/config"
export LC_ALL=C.UTF-8
start_children 2
"$program" >"$work/app.log" 2>&1 &
app_pid=$!

main=$(window_named "Zarvik.")
# The deferred start step puts the host name in the box after half a second.
sleep 1.5
click "$main" 2460 312 1935 324           # Get Processes
sleep 2
click "$main" 276 960 2300 300            # the "Name" heading, at the top of the list
sleep 1
shot "$main" main-listed
# The first row lies right below the heading.
xdotool mousemove --window "$main" "$(px 1400)" "$(px $((960 + 480)))" click 1
sleep 0.5
click "$main" 312 5832 6000 324           # Kill Process
for _ in $(seq 50); do
    [ "$(count_named)" = 0 ] && break
    sleep 0.1
done
[ "$(count_named)" = 0 ] || fail "processes named $name still run after Kill Process"
for pid in "${children[@]}"; do
    wait "$pid" 2>/dev/null || true
done
children=()

settings="$XDG_CONFIG_HOME/ZarvikV1/settings.ini"
for key in TekuciPathPrograma NacinStartovanja SecondsInterval; do
    grep -q "^$key=" "$settings" || fail "$settings lacks $key"
done
echo "pass 1: every process named $name ended; the settings file holds the three keys"

# Pass 2: prompt first, then decline.
start_children 1
click "$main" 2328 6288 1800 324          # Settings
dialog=$(window_named "Settings.")
sleep 1                                   # the dialog fills its controls after half a second
click "$dialog" 264 792 3924 348          # Prompt before Kill process.
shot "$dialog" settings
click "$dialog" 624 2184 1908 372         # OK
grep -q '^NacinStartovanja=prompt$' "$settings" || fail "the prompt mode was not stored"

click "$main" 2460 312 1935 324           # Get Processes
sleep 2
xdotool mousemove --window "$main" "$(px 1400)" "$(px $((960 + 480)))" click 1
sleep 0.5
click "$main" 312 5832 6000 324           # Kill Process
box=$(window_named "ZARVIK.")
shot "$box" confirmation
xdotool key Return                        # No is the default button
sleep 1
[ "$(count_named)" = 1 ] || fail "declining the confirmation still ended $name"
shot "$main" main-after-no
echo "pass 2: declining the confirmation ended nothing"

click "$main" 4464 6288 1800 324          # About
about=$(window_named "About.")
sleep 1.5                                 # the machine lines come 600 ms after it opens
shot "$about" about
click "$about" 5736 5568 1884 375         # its Exit button closes it
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^About\.$' >/dev/null 2>&1 || break
    sleep 0.1
done

click "$main" 288 6310 1800 324           # Exit
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Exit did not end the program"
app_pid=
echo "e2e: passed"
