#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every desktop file is in place.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zarvik bin/zarvik-askpass share/applications/zarvik.desktop \
    share/icons/hicolor/scalable/apps/zarvik.svg share/metainfo/org.example.zarvik.metainfo.xml; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: $file" >&2
        exit 1
    fi
done
# The program finds the helper that asks the user ssh's questions beside itself.
[ -x "$prefix/bin/zarvik-askpass" ] || { echo "bin/zarvik-askpass is not executable" >&2; exit 1; }
echo "installed: bin/zarvik, bin/zarvik-askpass, desktop entry, icon, metainfo"
