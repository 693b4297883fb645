#!/usr/bin/env bash
# Makes the Debian package as the README does (cpack -G DEB in the build folder), into a
# temporary folder, and checks that it depends on the libraries the program links and holds
# every installed file; and that cpack refuses to make one when it cannot find dpkg-shlibdeps.
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$build"

# Every program cpack looks for is searched below a root that does not exist.
if cpack -G DEB -B "$out/refused" -D CMAKE_FIND_ROOT_PATH=/nonexistent \
    -D CMAKE_FIND_ROOT_PATH_MODE_PROGRAM=ONLY >"$out/refused.log" 2>&1; then
    echo "cpack made a package without dpkg-shlibdeps" >&2
    exit 1
fi
grep -q 'dpkg-shlibdeps (package dpkg-dev)' "$out/refused.log" ||
    { cat "$out/refused.log" >&2; echo "cpack's refusal does not name dpkg-shlibdeps" >&2; exit 1; }
if compgen -G "$out/refused/*.deb" >/dev/null; then
    echo "cpack left a package behind although it failed" >&2
    exit 1
fi

cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
deb=$(compgen -G "$out/zarvik_*.deb")
[ "$(dpkg-deb -f "$deb" Package)" = zarvik ] || { echo "package name is not zarvik" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    { echo "version $(dpkg-deb -f "$deb" Version), expected $version" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
# Every Qt library a packaged program links (libQt6Widgets.so.6 is in libqt6widgets6), and the
# ones every such program needs whatever it links.
linked=$(dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$out" ./usr/bin ./usr/libexec 2>/dev/null;
    find "$out/usr" -type f -perm -u+x -exec objdump -p {} \; 2>/dev/null |
        sed -n 's/^ *NEEDED *libQt6\([A-Za-z]*\)\.so\.6$/libqt6\L\1\E6/p' | sort -u)
for package in libqt6widgets6 libqt6gui6 libqt6core6; do
    grep -qxF "$package" <<<"$linked" || { echo "the program does not link $package" >&2; exit 1; }
done
# Debian 13 names the Qt libraries' packages with "t64" after the soname (64-bit time_t).
for package in $linked libc6 libqt6svg6; do
    grep -qE "(^|, )$package(t64)?( |,|$)" <<<"$depends" ||
        { echo "Depends does not name $package: $depends" >&2; exit 1; }
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in usr/bin/zarvik usr/bin/zarvik-askpass usr/share/applications/zarvik.desktop \
    usr/share/icons/hicolor/scalable/apps/zarvik.svg \
    usr/share/metainfo/org.example.zarvik.metainfo.xml; do
    grep -qxF "./$file" <<<"$contents" || { echo "the package lacks /$file" >&2; exit 1; }
done
echo "package $(basename "$deb"): links ${linked//$'\n'/ }; Depends: $depends"
