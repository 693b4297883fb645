{
set -f
# Nothing the agent's commands could say on standard error is of use, and not redirecting it
# at every command saves system calls where terminating many processes counts them.
exec 2>/dev/null
LC_ALL=C
export LC_ALL
PATH=/usr/bin:/bin:/usr/sbin:/sbin:$PATH
unset IFS

# A decimal number without sign or leading zero, of at most $2 digits.
zs_valid() {
    case $1 in ''|*[!0-9]*|0?*) return 1 ;; esac
    [ ${#1} -le "$2" ]
}

# The whole of file $1 in zs_text (without NUL bytes); false when it cannot be read.
zs_read() {
    zs_text=
    zs_line=
    { while IFS= read -r zs_line; do zs_text="$zs_text$zs_line
"; done; } <"$1" || return 1
    zs_text="$zs_text$zs_line"
}

# How many fields follow the name in a stat file of this kernel. A name may hold blanks, so
# the fields are counted from the end.
zs_read /proc/$$/stat
set -- $zs_text
zs_after=$(($# - 2))

# The start time of process $1 in zs_st, unless it has ended (or is a zombie).
zs_start() {
    zs_read "/proc/$1/stat" || return 1
    set -- $zs_text
    [ $# -gt $zs_after ] || return 1
    shift $(($# - zs_after))
    case $1 in Z|X|x) return 1 ;; esac
    zs_st=${20}
}

zs_alive() {
    zs_start "$1" && [ "$zs_st" = "$2" ]
}

# Whether process $1 is a zombie: ended, waiting for its parent. Cheaper than stat: the state
# is on the second or third short line of status, after the (escaped) name.
zs_zombie() {
    { read -r zs_line; read -r zs_line; read -r zs_l3; } <"/proc/$1/status" || return 0
    case "$zs_line $zs_l3" in *"State:	"[ZX]*) return 0 ;; esac
    return 1
}

# Waits up to about a second for process $1 (start time $2) to end; false if it still runs.
# Most processes end within microseconds of the signal, so a spin on kill -0 comes first; a
# zombie, or a newer process under the PID, counts as ended too.
zs_ended() {
    zs_i=0
    while kill -0 "$1"; do
        zs_i=$((zs_i + 1))
        if [ $((zs_i % 8)) -eq 0 ]; then
            zs_zombie "$1" && return 0
            [ $((zs_i % 256)) -eq 0 ] && ! zs_alive "$1" "$2" && return 0
        fi
        [ $zs_i -gt 1060 ] && return 1
        if [ $zs_i -gt 1000 ]; then
            sleep 0.02 || { sleep 1; zs_i=1060; }
        fi
    done
}

zs_terminate() {
    if ! zs_valid "$1" 10 || [ "$1" = 0 ] || ! zs_valid "$2" 20; then
        printf 't 8\n'
        return
    fi
    if [ "$1" = "$$" ]; then
        printf 't 2\n'
        return
    fi
    if ! zs_alive "$1" "$2"; then
        printf 't 9\n'
        return
    fi
    if ! kill -TERM "$1"; then
        if zs_alive "$1" "$2"; then printf 't 2\n'; else printf 't 9\n'; fi
        return
    fi
    if zs_ended "$1" "$2"; then
        printf 't 0\n'
        return
    fi
    kill -KILL "$1"
    if zs_ended "$1" "$2"; then printf 't 0\n'; else printf 't 8\n'; fi
}

zs_list() {
    set +f
    set -- /proc/[0-9]*/stat
    set -f
    printf 'B %s\n' "$#"
    printf '%s\n' "$@"
    # Each stat file is followed by its statm, so that cat reads the two right after another.
    printf '%s\n' "$@" | sed 'p;s/$/m/' | xargs cat
    printf 'E\n'
}

zs_cmdlines() {
    shift
    while [ $# -ge 2 ]; do
        if zs_valid "$1" 10 && [ "$1" != 0 ] && zs_valid "$2" 20; then
            printf 'c %s\n' "$1"
            od -An -v -tx1 -N 65536 "/proc/$1/cmdline"
            if zs_alive "$1" "$2"; then printf '.\n'; else printf 'x\n'; fi
        fi
        shift 2
    done
    printf 'E\n'
}

zs_main() {
    if [ ! -r /proc/self/stat ]; then
        printf 'ZARVIK-NOPROC\n'
        exit 3
    fi
    zs_page=$(getconf PAGESIZE)
    zs_valid "$zs_page" 7 || zs_page=0
    printf 'ZARVIK-READY 1 %s\n' "$zs_page"
    while IFS= read -r zs_request; do
        set -- $zs_request
        case ${1-} in
        L) zs_list ;;
        C) zs_cmdlines "$@" ;;
        T) if [ $# -eq 3 ]; then zs_terminate "$2" "$3"; else printf 't 8\n'; fi ;;
        *) printf '?\n' ;;
        esac
    done
}

zs_main
exit 0
}
