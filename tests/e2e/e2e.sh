#!/usr/bin/env bash
# End-to-end run of the program as a user would drive it: on a virtual display, with real mouse
# clicks and key presses at the places the windows are laid out in (twips / 15 = pixels, times
# the desktop's scale).
#
# The whole run is made twice, with the desktop scaled by 1 and by 2 (QT_SCALE_FACTOR). Each
# window, as it opens, is measured against layout.txt: the window and every control in it must
# stand at its twips times the scale, to the pixel. Every widget gets an X window of its own
# (QT_USE_NATIVE_WINDOWS) so that the X server can tell where each one is.
#
# 1. Wait for the host name, Get Processes, sort by Name, select the first row (a child of a
#    unique name that sorts first), Kill Process: every process of that name ends, and the
#    settings file holds the three keys of a first run.
# 2. Choose "Kill proces after" in Settings, select a new child of that name, Kill Process and
#    cancel the countdown: nothing ends.
# 3. Choose "Prompt before Kill process.", Kill Process and decline the confirmation (with Enter
#    on its default No at scale 1, with Esc at scale 2): nothing ends.
# 4. The About window opens and closes, and Exit ends the program.
# Screenshots of each window go to the output folder, named after the window and the scale.
set -euo pipefail

program=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
layout="$here/layout.txt"
mkdir -p "$out"
work=$(mktemp -d)
children=()
xvfb_pid=
app_pid=

cleanup() {
    for pid in "${children[@]}" $app_pid; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # Xvfb removes its socket and lock file when it is asked to end, not when it is killed.
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd xwininfo convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

# One run at a time among the processes it can see: a run lists every process and ends the first
# by name, which could be another run's children. The lock is held on this PID namespace itself,
# which runs in other roots of it (a chroot, with a /tmp of its own) share, and leaves no file.
exec 9</proc/self/ns/pid
flock -w 150 9 || fail "another end-to-end run held the lock for 150 s"

# Twips to device-independent pixels, rounded as the program rounds them, then to the screen's
# pixels at the current scale (a whole number).
scale=1
px() { echo $(((($1 + 7) / 15) * scale)); }

# Xvfb picks a free display itself and writes its number once it accepts clients: a number
# whose lock file is free may still be taken by a server that shares the network's abstract
# sockets (another container's, a chroot's). 96 dots per inch, so that the only scale is the
# one asked for. -noreset: the server would otherwise reset whenever its last client leaves,
# refusing the program should it connect meanwhile.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not give its display number"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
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
    for _ in $(seq 300); do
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

window_gone() {
    local title=$1 id open
    for _ in $(seq 300); do
        open=
        for id in $(xdotool search --onlyvisible --name "^${title//./\\.}\$" 2>/dev/null); do
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && open=yes
        done
        [ -z "$open" ] && return 0
        sleep 0.1
    done
    fail "the window titled $title is still open"
}

# Click at the centre of a control given as left top width height in twips.
click() {
    local window=$1 left=$2 top=$3 width=$4 height=$5
    xdotool mousemove --window "$window" "$(px $((left + width / 2)))" "$(px $((top + height / 2)))"
    xdotool click 1
    sleep 0.3
}

# The first row of the list lies right below its heading.
click_first_row() {
    xdotool mousemove --window "$1" "$(px 1400)" "$(px $((960 + 480)))" click 1
    sleep 0.5
}

# Whether the window shows text (dark pixels) in the place given as left top width height in
# twips.
shows_text() {
    [ "$(xwd -silent -id "$1" | convert xwd:- \
        -crop "$(px "$4")x$(px "$5")+$(px "$2")+$(px "$3")" +repage -colorspace Gray \
        -format '%[fx:minima<0.5?1:0]' info: 2>/dev/null)" = 1 ]
}

# Waits until the window shows text in the place given as left top width height in twips,
# however long the machine takes; fails saying what did not happen.
await_text() {
    local window=$1 left=$2 top=$3 width=$4 height=$5 what=$6
    for _ in $(seq 300); do
        shows_text "$window" "$left" "$top" "$width" "$height" && return 0
        sleep 0.1
    done
    fail "$what"
}

# The settings dialog fills its controls half a second after it opens, setting the option of the
# stored mode: a click before that would be undone. Its seconds box then shows the stored length.
settings_filled() {
    await_text "$1" 2585 1514 700 250 "the settings dialog did not fill its controls"
}

# The main window puts the host name in its box half a second after it opens; Get Processes
# before that asks for a computer name instead.
host_name_shown() {
    await_text "$1" 318 318 2040 252 "the main window did not show the host name"
}

# Rows arrive in batches after Get Processes has returned. Waits until the list, with its scroll
# bar (which shrinks as rows are added), holds rows and has stopped changing for longer than the
# count label's one-second tick, so that the first row is the one the sorted list ends with.
list_settled() {
    local window=$1 previous='' current
    for _ in $(seq 60); do
        current=$(xwd -silent -id "$window" | convert xwd:- \
            -crop "$(px 6012)x$(px 4764)+$(px 276)+$(px 960)" +repage -format '%#' info: 2>/dev/null)
        if [ -n "$current" ] && [ "$current" = "$previous" ] &&
            shows_text "$window" 300 1260 2000 360; then
            return 0
        fi
        previous=$current
        sleep 1.2
    done
    fail "the list did not settle"
}

# The program writes its settings file after the click on OK has closed the dialog: waits until
# the file holds the line, however long the machine takes.
stored() {
    local line=$1 settings=$2
    for _ in $(seq 300); do
        grep -qx -- "$line" "$settings" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

shot() {
    xwd -silent -id "$1" | convert xwd:- "$out/$2-scale$scale.png"
    echo "screenshot: $out/$2-scale$scale.png"
}

# Compares the window with its rows in layout.txt: every X window below it, as "width height
# left top" relative to the window, must hold one at each control's place.
check_layout() {
    local window=$1 form=$2 origin_x origin_y
    origin_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
    origin_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
    local found
    found=$(xwininfo -tree -id "$window" | awk -v ox="$origin_x" -v oy="$origin_y" '
        {
            for (i = 1; i < NF; i++) {
                if ($i ~ /^[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+$/ && $(i + 1) ~ /^[+-][0-9]+[+-][0-9]+$/) {
                    split($i, size, /[x+-]/)
                    split(substr($(i + 1), 2), at, /[+-]/)
                    print size[1], size[2], at[1] - ox, at[2] - oy
                }
            }
        }')
    found+=$'\n'$(xwininfo -id "$window" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w, h, 0, 0}')
    local -A left_of=() top_of=()
    local misplaced=() row_form control frame left top width height x y expected
    while read -r row_form control frame left top width height; do
        case $row_form in '#'* | '') continue ;; esac
        [ "$row_form" = "$form" ] || continue
        x=$(((left + 7) / 15))
        y=$(((top + 7) / 15))
        if [ "$frame" != - ]; then
            x=$((x + left_of[$frame]))
            y=$((y + top_of[$frame]))
        fi
        left_of[$control]=$x
        top_of[$control]=$y
        expected="$(px "$width") $(px "$height") $((x * scale)) $((y * scale))"
        grep -qx "$expected" <<<"$found" || misplaced+=("$control (${expected// /,})")
    done <"$layout"
    [ ${#misplaced[@]} -eq 0 ] || fail "$form at scale $scale: no control at the place of ${misplaced[*]}"
    echo "layout: $form at scale $scale stands as laid out"
}

export LC_ALL=C.UTF-8
export QT_USE_NATIVE_WINDOWS=1

run_at_scale() {
    scale=$1
    export QT_SCALE_FACTOR=$scale
    export XDG_CONFIG_HOME="$work/config-$scale"
    local settings="$XDG_CONFIG_HOME/ZarvikV1/settings.ini"
    start_children 2
    "$program" >"$work/app-$scale.log" 2>&1 &
    app_pid=$!

    local main
    main=$(window_named "Zarvik.")
    host_name_shown "$main"
    check_layout "$main" frmPrcsInfo
    shot "$main" main
    click "$main" 2460 312 1935 324           # Get Processes
    list_settled "$main"
    click "$main" 276 960 2300 300            # the "Name" heading, at the top of the list
    list_settled "$main"
    shot "$main" main-listed
    click_first_row "$main"
    click "$main" 312 5832 6000 324           # Kill Process
    for _ in $(seq 300); do
        [ "$(count_named)" = 0 ] && break
        sleep 0.1
    done
    [ "$(count_named)" = 0 ] || fail "processes named $name still run after Kill Process"
    for pid in "${children[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    children=()
    for key in TekuciPathPrograma NacinStartovanja SecondsInterval; do
        grep -q "^$key=" "$settings" || fail "$settings lacks $key"
    done
    echo "scale $scale, step 1: every process named $name ended; the settings file holds the three keys"

    # Step 2: a countdown, cancelled.
    start_children 1
    click "$main" 2328 6288 1800 324          # Settings
    local dialog
    dialog=$(window_named "Settings.")
    settings_filled "$dialog"
    click "$dialog" 264 1464 2259 348         # Kill proces after
    check_layout "$dialog" frmSettings
    shot "$dialog" settings
    click "$dialog" 624 2184 1908 372         # OK
    stored NacinStartovanja=after "$settings" || fail "the countdown mode was not stored"
    click "$main" 2460 312 1935 324           # Get Processes
    list_settled "$main"
    click_first_row "$main"
    click "$main" 312 5832 6000 324           # Kill Process
    local countdown
    countdown=$(window_named "Dialog Box.")
    sleep 0.3
    check_layout "$countdown" frmDialogBoc
    shot "$countdown" countdown
    click "$countdown" 804 744 3564 372       # Cancel terminate process
    window_gone "Dialog Box."
    [ "$(count_named)" = 1 ] || fail "cancelling the countdown still ended $name ($(count_named) left)"
    echo "scale $scale, step 2: cancelling the countdown ended nothing"

    # Step 3: prompt first, then decline.
    click "$main" 2328 6288 1800 324          # Settings
    dialog=$(window_named "Settings.")
    settings_filled "$dialog"
    click "$dialog" 264 792 3924 348          # Prompt before Kill process.
    click "$dialog" 624 2184 1908 372         # OK
    stored NacinStartovanja=prompt "$settings" || fail "the prompt mode was not stored"
    click "$main" 312 5832 6000 324           # Kill Process, the row still selected
    local box
    box=$(window_named "ZARVIK.")
    sleep 0.3
    shot "$box" confirmation
    # There is no window manager to give the box the keyboard: give it as one would.
    xdotool windowfocus --sync "$box"
    if [ "$scale" = 1 ]; then
        xdotool key Return                    # No is the default button
    else
        xdotool key Escape
    fi
    window_gone "ZARVIK."
    sleep 0.5
    [ "$(count_named)" = 1 ] || fail "declining the confirmation still ended $name"
    shot "$main" main-after-no
    echo "scale $scale, step 3: declining the confirmation ended nothing"

    click "$main" 4464 6288 1800 324          # About
    local about
    about=$(window_named "About.")
    sleep 1.5                                 # the machine lines come 600 ms after it opens
    check_layout "$about" frmAbout
    shot "$about" about
    click "$about" 5736 5568 1884 375         # its Exit button closes it
    window_gone "About."

    click "$main" 288 6310 1800 324           # Exit
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "Exit did not end the program at scale $scale"
    app_pid=
    for pid in "${children[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    children=()
}

run_at_scale 1
run_at_scale 2
echo "e2e: passed"
