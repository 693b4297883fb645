# Run by test_kill_as_administrator in a mount namespace of its own (unshare --mount): the
# test's bus, polkit's rules and its actions, and the PAM stack of polkit's helper, in place of
# the machine's; the bus and polkitd, then the window's user, in a session of its own with no
# terminal (pkexec would ask there). Everything started here ends with it.
#   sh polkit_namespace.sh FOLDER UID PROGRAM ARGUMENTS...
set -e
d=$1; uid=$2; shift 2
mount --bind "$d/dbus" /run/dbus
mount --bind "$d/rules" /etc/polkit-1/rules.d
mount --bind "$d/actions" /usr/share/polkit-1/actions
mount --bind "$d/pam" /etc/pam.d
dbus-daemon --config-file="$d/bus.conf" --nofork --nopidfile 2>/dev/null & bus=$!
trap 'kill $polkit $bus 2>/dev/null; wait' EXIT
i=0
until [ -S /run/dbus/system_bus_socket ]; do i=$((i+1)); [ $i -lt 600 ]; sleep 0.05; done
/usr/lib/polkit-1/polkitd --no-debug & polkit=$!
until dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 | grep -q 'boolean true'
do kill -0 $polkit; sleep 0.05; done
set +e
setsid --wait setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$@"
