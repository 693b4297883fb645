#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zarvik need, when they are
# missing (with sudo when not root). Safe to run again: it does nothing once all are there.
set -euo pipefail

# Every Debian package the project needs, in one place.
PACKAGES="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation
xvfb x11-apps x11-utils xdotool imagemagick openssh-server openssh-client clang
libclang-rt-14-dev clang-format clang-tidy desktop-file-utils appstream libqt6svg6 procps util-linux
shellcheck pkexec polkitd sudo dbus libcrypt-dev"

missing=()
for package in $PACKAGES; do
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
echo "deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
