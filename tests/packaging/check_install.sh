#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every desktop file is in place.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zarvik share/applications/zarvik.desktop \
    share/icons/hicolor/scalable/apps/zarvik.svg share/metainfo/org.example.zarvik.metainfo.xml; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: $file" >&2
        exit 1
    fi
done
echo "installed: bin/zarvik, desktop entry, icon, metainfo"
