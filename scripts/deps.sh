#!/usr/bin/env bash
# Installs the Debian packages that Zarvik needs, when they are missing (with sudo when not
# root), on Debian 12 or 13. Safe to run again: it does nothing once all are there. Only the
# packages named here are installed, with what they depend on: apt's recommended packages are
# left out, as nothing here needs them.
#
#   bash scripts/deps.sh           what building and running need (scripts/run.sh)
#   bash scripts/deps.sh --tests   that, and what the tests add (scripts/test.sh)
set -euo pipefail

# What building and running need, one package a line (a name that ends in "?", as below).
BUILD_PACKAGES=(
    cmake
    ninja-build
    g++
    qt6-base-dev
    qt6-base-dev-tools
    libgl-dev
    libxkbcommon-dev   # Qt Gui's CMake package looks for it, and says so when it is missing
    libxcb1-dev        # windows stay out of the taskbar: a window state set through X11
    libqt6svg6         # draws the SVG icon: the program's when it is built, the password helper's,
    qt6-svg-plugins?   # with its plugins, a package of their own in Debian 13 (in 12 libqt6svg6's)
    fonts-liberation   # the font the windows are laid out in
    openssh-client     # remote computers
    xvfb               # run.sh without a display: the virtual display,
    imagemagick        # its screenshot,
    xdotool            # and the titles of the windows shown
)

# What the tests, the hardened run, packaging and the benchmarks add, one package a line. A
# name that ends in "?" is installed where the release has it; the tests that use it skip,
# saying so, where it does not.
TEST_PACKAGES=(
    openssh-server     # sshd for the tests' own servers; the system's stays off (below)
    util-linux
    procps
    x11-apps
    x11-utils
    clang
    libclang-rt-dev    # the sanitizers' and libFuzzer's runtime for the release's clang
    clang-tidy
    clang-format
    shellcheck
    desktop-file-utils
    appstream
    file               # CPack's Debian package: file tells it which files are programs,
    dpkg-dev           # dpkg-shlibdeps finds the libraries they need
    busybox-static     # the agent's tests under BusyBox sh and its tools, with
    yash?              # the other shells a remote computer may have (not in Debian 13)
    mksh
    openbox            # the desktop tests: a real window manager,
    icewm              # and other window managers a second start is checked under,
    xfwm4
    kwin-x11?          # KWin without Plasma (about 140 packages, 180 MB),
    kwin-style-breeze? # with the title bar its users see (6 packages, 4 MB),
    mutter?            # and mutter without GNOME Shell (about 64 packages, 216 MB: zenity's WebKit)
    xfce4-panel        # a real taskbar: Xfce's panel and its window buttons (10 packages, 7 MB),
    xfconf             # with the settings daemon it reads its panels from
    gnome-shell        # GNOME Shell, asked what its overview and Alt+Tab show (85 more, 61 MB;
                       # on Debian 13 about 170, 74 MB)
    wmctrl             # the close box: a window manager's close request for one window
    weston             # Wayland: a real compositor (its X11 back end on Xvfb, pixman drawing)
    qt6-wayland        # and Qt's platform plugin for it
    at-spi2-core       # the accessibility bus that screen readers use,
    dbus-daemon        # a private session bus for it,
    dbus-bin
    dbus-x11
    python3-pyatspi    # and what a screen reader reads it with
    pkexec             # ending other users' processes: pkexec and polkitd on a private bus,
    polkitd
    dbus
    sudo               # and sudo on the test sshd's side,
    libcrypt-dev       # whose test user's password is hashed with crypt()
)

packages=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
"") ;;
--tests) packages+=("${TEST_PACKAGES[@]}") ;;
*)
    echo "usage: deps.sh [--tests]" >&2
    exit 2
    ;;
esac

missing=()
optional=()
for entry in "${packages[@]}"; do
    package=${entry%\?}
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] && continue
    if [ "$package" = "$entry" ]; then missing+=("$package"); else optional+=("$package"); fi
done

# Whether the archive, as apt last read it, has the package; and whether apt has read it at all.
# grep reads all of apt-cache's answer: one that stopped at the first match (-q) could end
# apt-cache by SIGPIPE, which pipefail takes for a failure.
in_archive() { apt-cache policy "$1" 2>/dev/null | grep '^  Candidate: [^(]' >/dev/null; }
lists_read() { compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; }
absent=()
sort_optional() {
    local package found=()
    absent=()
    for package in "${optional[@]}"; do
        if in_archive "$package" || ! lists_read; then found+=("$package"); else absent+=("$package"); fi
    done
    optional=("${found[@]}")
}
say_absent() {
    [ ${#absent[@]} -eq 0 ] ||
        echo "deps: not in this release's archive: ${absent[*]} (scripts/deps.sh says what each is for; a test that needs one skips, saying so)"
}
sort_optional
if [ ${#missing[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ]; then
    say_absent
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "deps: missing packages: ${missing[*]} ${optional[*]}; run this script as root or install sudo" >&2
        exit 1
    fi
    as_root=(sudo)
fi
# Other installations may be under way (a desktop's updater, say): apt waits up to ten minutes
# for them rather than failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
install() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y \
        --no-install-recommends "$@"
}

# apt's lock timeout covers dpkg's lock but not the one on the package lists that "update"
# takes: that is tried again while another apt holds it, for up to ten minutes as well.
update() {
    local log status
    log=$(mktemp)
    for _ in $(seq 120); do
        status=0
        "${as_root[@]}" "${apt[@]}" update 2>&1 | tee "$log" || status=$?
        [ "$status" -eq 0 ] && break
        grep -q 'Could not get lock' "$log" || break
        echo "deps: another apt holds the package lists; trying again in 5 s"
        sleep 5
    done
    rm -f "$log"
    return "$status"
}

echo "deps: installing ${missing[*]} ${optional[*]}"
update
# The fresh lists decide again, also for what the old ones lacked.
optional+=("${absent[@]}")
sort_optional
say_absent
missing+=("${optional[@]}")

# Installing a package may enable a service and start it: the system's SSH server with
# openssh-server (the tests need only the sshd program), PipeWire's user services with GNOME
# Shell, accounts-daemon on Debian 13. No service is started while the packages are
# installed, and what the installation enabled is disabled again (the units stay installed), so
# that nothing runs or is enabled afterwards that was not before.

# The links systemd keeps for enabled units, the system's and every user's.
enabled_links() {
    find /etc/systemd/system /etc/systemd/user \( -path '*.wants/*' -o -path '*.requires/*' \) \
        -type l 2>/dev/null | sort || true
}
# What the init system enables for itself when it comes with the packages (a container has
# none: a login on tty1, say) is its own set-up, not a service the tests brought, and stays.
disable_new_services() {
    local link unit
    while IFS= read -r link; do
        [ -n "$link" ] || continue
        # The link's own target, as the package names it (/lib/systemd/... in Debian 12).
        unit=$(readlink "$link")
        case "$(dpkg-query -S "$unit" "$(readlink -f "$link")" 2>/dev/null || true)" in
        systemd:* | systemd-sysv:*) continue ;;
        esac
        echo "deps: ${link##*/}, which the installation enabled, is disabled again"
        "${as_root[@]}" rm -f "$link"
    done < <(comm -13 <(printf '%s\n' "$1") <(enabled_links))
}

# While the packages are installed, a policy-rc.d refuses to start services (the one there
# before, if any, is put back).
policy=/usr/sbin/policy-rc.d
kept="$policy.zarvik-deps"
restore_policy() {
    if [ -e "$kept" ]; then
        "${as_root[@]}" mv -f "$kept" "$policy"
    else
        "${as_root[@]}" rm -f "$policy"
    fi
}
enabled_before=$(enabled_links)
[ -e "$policy" ] && "${as_root[@]}" mv -f "$policy" "$kept"
trap restore_policy EXIT
trap 'exit 1' INT TERM
printf '#!/bin/sh\n# Refuses every service start while the packages are installed.\nexit 101\n' |
    "${as_root[@]}" tee "$policy" >/dev/null
"${as_root[@]}" chmod 0755 "$policy"
install "${missing[@]}"
restore_policy
trap - EXIT INT TERM
disable_new_services "$enabled_before"

# The system's SSH server is disabled with the init system's own tool as well, which also
# turns off its boot script (update-rc.d's, without systemd).
if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
    echo "deps: the system's SSH server stays disabled (the tests start sshd of their own)"
    if command -v systemctl >/dev/null; then
        "${as_root[@]}" systemctl disable ssh.service
        if systemctl is-active --quiet ssh.service 2>/dev/null; then
            "${as_root[@]}" systemctl stop ssh.service
        fi
    else
        "${as_root[@]}" update-rc.d ssh disable
        if /etc/init.d/ssh status >/dev/null 2>&1; then
            "${as_root[@]}" /etc/init.d/ssh stop
        fi
    fi
fi
