#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every desktop file is in place.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zarvik bin/zarvik-askpass share/applications/zarvik.desktop \
    share/icons/hicolor/scalable/apps/zarvik.svg share/metainfo/org.example.zarvik.metainfo.xml \
    libexec/zarvik/zarvik-terminate share/polkit-1/actions/org.zarvik.terminate.policy; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: $file" >&2
        exit 1
    fi
done
# The program finds the helper that asks the user ssh's questions beside itself.
[ -x "$prefix/bin/zarvik-askpass" ] || { echo "bin/zarvik-askpass is not executable" >&2; exit 1; }
# The polkit action names the helper where it was installed, which pkexec compares exactly.
grep -qF "<annotate key=\"org.freedesktop.policykit.exec.path\">$prefix/libexec/zarvik/zarvik-terminate</annotate>" \
    "$prefix/share/polkit-1/actions/org.zarvik.terminate.policy" ||
    { echo "the polkit action does not name $prefix/libexec/zarvik/zarvik-terminate" >&2; exit 1; }
[ -x "$prefix/libexec/zarvik/zarvik-terminate" ] ||
    { echo "libexec/zarvik/zarvik-terminate is not executable" >&2; exit 1; }
echo "installed: bin/zarvik, bin/zarvik-askpass, libexec/zarvik/zarvik-terminate, desktop entry, icon, metainfo, polkit action"
