{
# The remote side of a session: the requests it reads, its answers, their bounds and the
# result codes are those of PROTOCOL.md beside this file.
set -f
# Run as "sh -s once PID" (request S), the agent is root for one batch; PID is the agent that
# started it, which it never signals.
zs_mode=${1-}
zs_parent=${2-}
# Nothing the agent's commands could say on standard error is of use, and not redirecting it
# at every command saves system calls where terminating many processes counts them.
exec 2>/dev/null
LC_ALL=C
export LC_ALL
PATH=/usr/bin:/bin:/usr/sbin:/sbin:$PATH
unset IFS
zs_nl='
'

# A decimal number without sign or leading zero, of at most $2 digits.
zs_valid() {
    case $1 in ''|*[!0-9]*|0?*) return 1 ;; esac
    [ ${#1} -le "$2" ]
}

# Whether process $1 still runs (is not a zombie) with the start time $2. Its stat is cut after
# its last ") " by sed, so that only the fields after the name, numbers and a state letter, reach
# the shell.
zs_alive() {
    zs_a=$2
    zs_text=$(sed -n '$s/^.*) //p' "/proc/$1/stat")
    set -- $zs_text
    [ $# -ge 20 ] || return 1
    case $1 in Z|X|x) return 1 ;; esac
    [ "${20}" = "$zs_a" ]
}

# The system's uptime in hundredths of a second in zs_now: a clock that costs no process. When
# /proc/uptime cannot be read, each call counts as two hundredths, so that waits still end.
zs_clock() {
    if read -r zs_up _ </proc/uptime; then
        zs_up=${zs_up%.*}${zs_up#*.}
        zs_up=${zs_up#"${zs_up%%[!0]*}"}
        zs_valid "${zs_up:-0}" 15 && { zs_now=${zs_up:-0}; return; }
    fi
    zs_now=$((${zs_now:-0} + 2))
}

# "PID START" for each process of the PIDs (validated) in $@ that still has a stat file ("PID -"
# for a zombie), read by tools alone: grep puts its file's name before every line, which no
# process name can forge, the fields follow the last ") " of a file, and only lines of the right
# shape are kept, so that no byte of a name ever reaches the shell (some shells change bytes
# that are not text in their locale). No name is long enough to hold twenty fields itself, so
# only the last line of a file can pass.
zs_fields() {
    printf '/proc/%s/stat\n' "$@" | xargs grep '' /dev/null |
        sed -n 's/^\/proc\///; s/\/stat:.*) / /p' | cut -d ' ' -f 1,2,21 |
        sed -n 's/^\([0-9][0-9]*\) [ZXx] [0-9][0-9]*$/\1 -/p
            s/^\([0-9][0-9]*\) [A-Za-z] \([0-9][0-9]*\)$/\1 \2/p'
}

# Which of the PIDs (validated) in $@ still name the processes that were listed: zs_match gets,
# in the same order, each one that runs, is not a zombie and has the start time zs_want_PID. A
# later line for a PID counts over an earlier one.
zs_starts() {
    zs_match=
    [ $# -gt 0 ] || return 0
    zs_asked=$*
    zs_text=$(zs_fields "$@")
    set -- $zs_text
    while [ $# -ge 2 ]; do
        eval "zs_st_$1=\$2"
        shift 2
    done
    for zs_p in $zs_asked; do
        eval "[ \"\${zs_st_$zs_p-}\" = \"\${zs_want_$zs_p-}\" ] && zs_match=\"\$zs_match \$zs_p\"
            unset zs_st_$zs_p"
    done
}

# Waits up to a second for every process of zs_wait ("PID ..."), all in one loop: each pass
# asks every process still waited for once. On the second pass, and on every pass that sees
# none end, the stat files of those left are read together: a zombie (ended, its parent has
# not collected it yet) or a newer process under the PID counts as ended. While processes keep
# ending the next pass follows at once; otherwise the loop sleeps a little first. Those that
# ended get the code Ended (0) in zs_r_PID; zs_wait keeps the others.
zs_await() {
    zs_clock
    zs_until=$((zs_now + 100))
    zs_count=-1
    zs_pass=0
    while [ -n "$zs_wait" ]; do
        zs_pass=$((zs_pass + 1))
        zs_left=
        zs_n=0
        for zs_p in $zs_wait; do
            if kill -0 "$zs_p"; then
                zs_left="$zs_left $zs_p"
                zs_n=$((zs_n + 1))
            else
                eval "zs_r_$zs_p=0"
            fi
        done
        zs_wait=$zs_left
        [ -n "$zs_wait" ] || return 0
        zs_stalled=0
        [ $zs_n -eq $zs_count ] && zs_stalled=1
        if [ $zs_stalled = 1 ] || [ $zs_pass = 2 ]; then
            zs_starts $zs_left
            zs_wait=
            zs_n=0
            set -- $zs_match
            for zs_q in $zs_left; do
                if [ "${1-}" = "$zs_q" ]; then
                    zs_wait="$zs_wait $zs_q"
                    zs_n=$((zs_n + 1))
                    shift
                else
                    eval "zs_r_$zs_q=0"
                fi
            done
            [ -n "$zs_wait" ] || return 0
        fi
        if [ $zs_stalled = 1 ]; then
            zs_clock
            [ "$zs_now" -lt "$zs_until" ] || return 0
            sleep 0.01 || sleep 1
        fi
        zs_count=$zs_n
    done
}

# Terminates the processes of pairs "PID STARTTIME" in $@ together: checks each, sends SIGTERM
# to all, waits for all, sends SIGKILL to the survivors together and waits again; then one
# "t CODE" line per pair, in order: OtherFailure (8) for a pair that is not two numbers or
# repeats a PID, NotThere (9) for one that no longer runs with that start time, AccessDenied (2)
# for this shell. Every PID has been validated before it names a variable.
zs_terminate_all() {
    zs_order=
    zs_pids=
    while [ $# -ge 2 ]; do
        # A PID of at most 10 digits above 0, a start time of at most 20, neither with a
        # leading zero.
        case $1 in ''|*[!0-9]*|0*|???????????*) zs_order="$zs_order -"; shift 2; continue ;; esac
        case $2 in
        ''|*[!0-9]*|0?*|?????????????????????*) zs_order="$zs_order -"; shift 2; continue ;;
        esac
        case $1 in
        "$$" | "$zs_parent") zs_order="$zs_order s" ;;
        *)
            if eval "[ -z \"\${zs_want_$1+x}\" ] && zs_want_$1=\$2"; then
                zs_order="$zs_order $1"
                zs_pids="$zs_pids $1"
            else
                zs_order="$zs_order -"  # a PID given twice
            fi
            ;;
        esac
        shift 2
    done
    [ $# -eq 0 ] || zs_order="$zs_order -"
    zs_starts $zs_pids
    zs_wait=$zs_match
    # One kill for all; only when it fails for some is each asked why. One that kill -0 cannot
    # reach either is either still the process listed, which this login may not signal, or has
    # ended since it was checked a moment ago.
    if [ -n "$zs_wait" ] && ! kill -TERM $zs_wait; then
        zs_left=$zs_wait
        zs_wait=
        zs_denied=
        for zs_p in $zs_left; do
            if kill -0 "$zs_p"; then
                zs_wait="$zs_wait $zs_p"
            else
                zs_denied="$zs_denied $zs_p"
                eval "zs_r_$zs_p=0"
            fi
        done
        zs_starts $zs_denied
        for zs_p in $zs_match; do eval "zs_r_$zs_p=2"; done
    fi
    zs_await
    if [ -n "$zs_wait" ]; then
        kill -KILL $zs_wait || for zs_p in $zs_wait; do
            kill -0 "$zs_p" || eval "zs_r_$zs_p=0"
        done
        zs_await
        for zs_p in $zs_wait; do eval "zs_r_$zs_p=8"; done
    fi
    # The answer goes out in one write: printf is no built-in command of every shell.
    zs_out=
    for zs_p in $zs_order; do
        case $zs_p in
        -) zs_out="${zs_out}t 8$zs_nl" ;;
        s) zs_out="${zs_out}t 2$zs_nl" ;;
        *) eval "zs_out=\"\${zs_out}t \${zs_r_$zs_p:-9}\$zs_nl\"" ;;
        esac
    done
    printf '%s' "$zs_out"
    for zs_p in $zs_pids; do
        unset "zs_r_$zs_p" "zs_want_$zs_p"
    done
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

# The answer of L for the processes whose stat holds "(" and the bytes of the hex digits in $1
# and ")": every process whose kernel name is those bytes (the program sends a name whole, or
# the 15 bytes a kernel name keeps of a longer one) and perhaps a few others, which the program
# leaves out, as it decides every name.
# The bytes become a printf format of octal escapes, which only printf turns into bytes, for
# grep alone: no byte of a name reaches a shell. A line break in them makes grep look for each
# line, and so for more processes, never fewer.
zs_named() {
    zs_hex=${1-}
    case $zs_hex in *[!0-9a-f]*) printf '?\n'; return ;; esac
    if [ $((${#zs_hex} % 2)) != 0 ] || [ ${#zs_hex} -gt 30 ]; then
        printf '?\n'
        return
    fi
    zs_format='\050'
    while [ -n "$zs_hex" ]; do
        zs_rest=${zs_hex#??}
        zs_byte=$((0x${zs_hex%"$zs_rest"}))
        zs_format="$zs_format\\$((zs_byte / 64))$((zs_byte / 8 % 8))$((zs_byte % 8))"
        zs_hex=$zs_rest
    done
    zs_format="$zs_format\\051"
    set +f
    set -- /proc/[0-9]*/stat
    set -f
    # shellcheck disable=SC2016
    zs_text=$(printf '%s\n' "$@" |
        xargs sh -c 'printf "$0" | grep -l -F -f - -- "$@"' "$zs_format")
    set -- $zs_text
    if [ $# -gt 0 ]; then
        printf 'B %s\n' "$#"
        printf '%s\n' "$@"
        printf '%s\n' "$@" | sed 'p;s/$/m/' | xargs cat
    fi
    printf 'E\n'
}

zs_cmdlines() {
    shift
    while [ $# -ge 2 ]; do
        if zs_valid "$1" 10 && [ "$1" != 0 ] && zs_valid "$2" 20; then
            printf 'c %s\n' "$1"
            # As many bytes as the program reads of a cmdline (maxCmdlineBytes).
            od -An -v -tx1 -N 131072 "/proc/$1/cmdline"
            if zs_alive "$1" "$2"; then printf '.\n'; else printf 'x\n'; fi
        fi
        shift 2
    done
    printf 'E\n'
}

# The size of a memory page in bytes in zs_page, 0 when unknown. getconf's, where there is one
# (small systems' BusyBox often has none); else the kernel's page size of this shell's first
# mapping in smaps; else, where the kernel has no smaps, this shell's resident kilobytes over
# its resident pages, to the nearest power of two (the two are read one right after the other
# and may differ by a few pages).
zs_page_size() {
    zs_page=$(getconf PAGESIZE)
    zs_valid "$zs_page" 7 && return
    zs_page=0
    while read -r zs_key zs_value zs_line; do
        case $zs_key in KernelPageSize:) break ;; esac
        zs_value=
    done </proc/$$/smaps
    if zs_valid "$zs_value" 7 && [ "$zs_line" = kB ]; then
        zs_page=$((zs_value * 1024))
        return
    fi
    zs_value=
    while read -r zs_key zs_value zs_line; do
        case $zs_key in VmRSS:) break ;; esac
        zs_value=
    done </proc/$$/status
    read -r zs_key zs_res zs_line </proc/$$/statm || return
    zs_valid "$zs_value" 12 && zs_valid "$zs_res" 12 && [ "$zs_res" -gt 0 ] || return
    zs_value=$((zs_value * 1024 / zs_res))
    zs_page=1024
    while [ $((zs_page * 3 / 2)) -lt "$zs_value" ] && [ $zs_page -lt 1048576 ]; do
        zs_page=$((zs_page * 2))
    done
}

# Whether this login may ask sudo for root: its effective user id, and whether sudo is there.
zs_who() {
    zs_uid=-
    while IFS= read -r zs_line; do
        case $zs_line in
        Uid:*) set -- $zs_line; zs_uid=${3-}; break ;;
        esac
    done </proc/$$/status
    zs_valid "$zs_uid" 10 || zs_uid=-
    zs_sudo=0
    command -v sudo >/dev/null && zs_sudo=1
    printf 'w %s %s\n' "$zs_uid" "$zs_sudo"
}

# The agent once more, as root through sudo, for one batch: first without a password, then
# with the one sudo itself reads from standard input. The root shell says "r" before it reads
# the agent; sudo's own lines come as "e TEXT", its password prompt as "p USER". What sudo
# left unread of a password is no command and no request: the root shell skips every line up
# to the sync line before it reads the agent, and this agent, after "s", up to the sync line
# again. The root shell expands $1 (the PID of this agent) and $2 (the sync line), not this one.
# shellcheck disable=SC2016
zs_root='printf "r\n"; while IFS= read -r l && [ "$l" != "$2" ]; do :; done; exec /bin/sh -s once "$1"'
zs_prompt='ZARVIK-SUDO-PASSWORD %p
'
zs_sudo_lines() {
    while IFS= read -r zs_line; do
        case $zs_line in
        'ZARVIK-SUDO-PASSWORD '*) printf 'p %s\n' "${zs_line#ZARVIK-SUDO-PASSWORD }" ;;
        *) printf 'e %s\n' "$zs_line" ;;
        esac
    done
    [ -z "$zs_line" ] || printf 'e %s\n' "$zs_line"
}
zs_become_root() {
    case ${1-} in
    ????????????????????????????????) ;;
    *) printf '?\n'; return ;;
    esac
    case $1 in *[!0-9a-f]*) printf '?\n'; return ;; esac
    sudo -n -- /bin/sh -c "$zs_root" sh "$$" "$1"
    # 1: sudo refused without a password; the root shell itself never ends with 1.
    if [ $? = 1 ]; then
        { sudo -S -p "$zs_prompt" -- /bin/sh -c "$zs_root" sh "$$" "$1" 2>&1 >&3 3>&- |
            zs_sudo_lines; } 3>&1
    fi
    printf 's\n'
    while IFS= read -r zs_line && [ "$zs_line" != "$1" ]; do :; done
}

# As root: the lines of one batch, then the end of this shell. Anything else ends it at once.
zs_once() {
    zs_batch=
    while IFS= read -r zs_request; do
        set -- $zs_request
        case ${1-} in
        k) shift; zs_batch="$zs_batch $*" ;;
        K) shift; zs_terminate_all $zs_batch "$@"; return ;;
        *) return ;;
        esac
    done
}

zs_main() {
    if [ ! -r /proc/self/stat ]; then
        printf 'ZARVIK-NOPROC\n'
        exit 3
    fi
    zs_page_size
    printf 'ZARVIK-READY 1 %s\n' "$zs_page"
    if [ "$zs_mode" = once ]; then
        zs_once
        return
    fi
    zs_batch=
    while IFS= read -r zs_request; do
        set -- $zs_request
        case ${1-} in
        L) zs_list ;;
        N) zs_named "${2-}" ;;
        C) zs_cmdlines "$@" ;;
        k) shift; zs_batch="$zs_batch $*" ;;
        K) shift; zs_terminate_all $zs_batch "$@"; zs_batch= ;;
        W) zs_who ;;
        S) zs_become_root "${2-}" ;;
        *) printf '?\n' ;;
        esac
    done
}

zs_main
exit 0
}
