#!/usr/bin/env bash
# Installs the Debian packages that Zarvik needs, when they are missing (with sudo when not
# root). Safe to run again: it does nothing once all are there.
#
#   bash scripts/deps.sh           what building and running need (scripts/run.sh)
#   bash scripts/deps.sh --tests   that, and what the tests add (scripts/test.sh)
set -euo pipefail

# What building and running need, one package a line.
BUILD_PACKAGES=(
    cmake
    ninja-build
    g++
    qt6-base-dev
    qt6-base-dev-tools
    libgl-dev
    libxkbcommon-dev   # Qt Gui's CMake package looks for it, and says so when it is missing
    libxcb1-dev        # windows stay out of the taskbar: a window state set through X11
    libqt6svg6         # draws the SVG icon
    fonts-liberation   # the font the windows are laid out in
    openssh-client     # remote computers
    xvfb               # run.sh without a display: the virtual display,
    imagemagick        # its screenshot,
    xdotool            # and the titles of the windows shown
)

# What the tests, the hardened run, packaging and the benchmarks add, one package a line.
TEST_PACKAGES=(
    openssh-server     # sshd for the tests' own servers; the system's stays off (below)
    util-linux
    procps
    x11-apps
    x11-utils
    clang
    libclang-rt-14-dev
    clang-tidy
    clang-format
    shellcheck
    desktop-file-utils
    appstream
    file               # CPack's Debian package: file tells it which files are programs,
    dpkg-dev           # dpkg-shlibdeps finds the libraries they need
    busybox-static     # the agent's tests under BusyBox sh and its tools, with
    yash               # the other shells a remote computer may have
    mksh
    openbox            # the desktop tests: a real window manager,
    icewm              # and other window managers a second start is checked under,
    xfwm4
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
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "deps: missing packages: ${missing[*]}; run this script as root or install sudo" >&2
        exit 1
    fi
    as_root=(sudo)
fi
install() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$@"
}

# openssh-server is installed on its own: installing it enables and starts the system's SSH
# server, and the tests only need the sshd program.
others=()
ssh_server=false
for package in "${missing[@]}"; do
    if [ "$package" = openssh-server ]; then ssh_server=true; else others+=("$package"); fi
done

echo "deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
[ ${#others[@]} -eq 0 ] || install "${others[@]}"
$ssh_server || exit 0

# While it is installed, a policy-rc.d refuses to start services (the one there before, if
# any, is put back); then its service is disabled, and stopped should it run all the same.
policy=/usr/sbin/policy-rc.d
kept="$policy.zarvik-deps"
restore_policy() {
    if [ -e "$kept" ]; then
        "${as_root[@]}" mv -f "$kept" "$policy"
    else
        "${as_root[@]}" rm -f "$policy"
    fi
}
[ -e "$policy" ] && "${as_root[@]}" mv -f "$policy" "$kept"
trap restore_policy EXIT
trap 'exit 1' INT TERM
printf '#!/bin/sh\n# Refuses every service start while the test packages are installed.\nexit 101\n' |
    "${as_root[@]}" tee "$policy" >/dev/null
"${as_root[@]}" chmod 0755 "$policy"
install openssh-server
restore_policy
trap - EXIT INT TERM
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
