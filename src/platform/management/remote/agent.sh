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

# The awk programs of the requests that read many processes: awk reads every file they need,
# so that no process starts per process and no byte of a name passes through the shell (some
# shells refuse or change bytes that are not text in their locale). They read a word a line and
# write their lists a word a line, so that the shell hands a list over as one text, with echo:
# splitting it into words costs some shells a microsecond a word, and printf is not built into
# every shell (mksh), where a text beyond 128 KiB would be too long for one argument. Every
# shell has echo built in, and these lists hold PIDs, start times, paths below /proc and the
# letters "-", "s" and "=", none of which echo changes.
# shellcheck disable=SC2016
zs_awk_common='
function number(w, digits) { return length(w) <= digits && w ~ /^(0|[1-9][0-9]*)$/ }
function slurp(f,   s, l) {
    s = ""
    while ((getline l < f) > 0) s = s l "\n"
    close(f)
    return s
}
# The start time of process p when it runs with the start time want and is not a zombie, read
# from the fields after the last ") " of its stat: no name is long enough to hold twenty fields
# itself, so they are those of the last line.
function alive(p, want,   f, t, l, i, a) {
    f = "/proc/" p "/stat"
    t = ""
    while ((getline l < f) > 0) t = l
    close(f)
    while ((i = index(t, ") ")) > 0) t = substr(t, i + 2)
    if (split(t, a, " ") < 20 || a[1] !~ /^[A-Za-z]$/ || a[1] ~ /^[ZXx]$/) return 0
    return a[20] ~ /^[0-9]+$/ && a[20] "" == want ""
}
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

# The check of a batch, its words on standard input, with this shell's PID in self
# and that of the agent that started it in parent. Sets, as shell assignments: zs_order, the
# order of the answer (a PID, "-" for OtherFailure, "s" for this shell), zs_want, the pairs of
# the batch's valid PIDs, each PID once, zs_wait, those of them that run with their start time,
# and last zs_done. They hold nothing but digits, blanks, "-" and "s", checked here: eval takes
# them at the cost of one pass, where cutting a long text into lines costs some shells time
# that grows with the square of its length.
#
# Two of these run as a pipeline, as for L, so that two processors read the stat files: the
# first (first=1) hands every word on at once, after a "w" (a word of the request may be
# anything, "=" too), then "=", then those of every other valid pair that run and "-". The
# second checks every pair itself and reads the stat files of the other valid pairs meanwhile;
# without the first one's "-" it fails.
# shellcheck disable=SC2016
zs_awk_check='
function pair(p, w) {
    if (!number(p, 10) || p == "0" || !number(w, 20)) order[++n] = "-"
    else if (p "" == self "" || p "" == parent "") order[++n] = "s"
    else if (p in want) order[++n] = "-"
    else {
        want[p] = w
        order[++n] = p
        valid[++v] = p
        if (v % 2 == (first ? 1 : 0) && alive(p, w)) live[++k] = p
    }
}
function word(w) {
    if (++words % 2 == 1) last = w
    else pair(last, w)
}
$0 == "" { next }
first { kept[++m] = $0; print "w" $0; next }
handed { held[++h] = $0; next }
$0 == "=" { handed = 1; next }
{ word(substr($0, 2)) }
END {
    if (first) {
        print "="
        fflush()
        for (i = 1; i <= m; i++) word(kept[i])
        for (i = 1; i <= k; i++) print live[i]
        print "-"
        exit
    }
    if (h == 0 || held[h] != "-") exit 1
    for (i = 1; i < h; i++) live[++k] = held[i]
    if (words % 2 == 1) order[++n] = "-"
    printf "zs_order=\047"
    for (i = 1; i <= n; i++) printf "\n%s", order[i]
    printf "\047\nzs_want=\047"
    for (i = 1; i <= v; i++) printf "\n%s\n%s", valid[i], want[valid[i]]
    printf "\047\nzs_wait=\047"
    for (i = 1; i <= k; i++) printf "\n%s", live[i]
    printf "\047\nzs_done=1\n"
}
'

# Which of some processes of a batch still run: on standard input the batch's pairs, "=", and
# the PIDs asked about. Sets, as the check does: zs_count, how many of
# those run with their start time and are not zombies, zs_live, them, zs_gone, the others
# (ended, or their PID now names another process), and last zs_done.
# shellcheck disable=SC2016
zs_awk_running='
$0 == "" { next }
$0 == "=" { asking = 1; next }
!asking { if (++words % 2 == 1) p = $0; else want[p] = $0; next }
alive($0, want[$0]) { live[++n] = $0; next }
{ gone[++g] = $0 }
END {
    printf "zs_count=%d\nzs_live=\047", n
    for (i = 1; i <= n; i++) printf "\n%s", live[i]
    printf "\047\nzs_gone=\047"
    for (i = 1; i <= g; i++) printf "\n%s", gone[i]
    printf "\047\nzs_done=1\n"
}
'

# The answer of a batch: on standard input the PIDs that ended, "=", those this login may not
# signal, "=", those that did not end, "=", and the order of the answer. One
# "t CODE" line for each word of the order; NotThere (9) for a PID in none of the lists.
# shellcheck disable=SC2016
zs_awk_answer='
$0 == "" { next }
$0 == "=" { part++; next }
part == 0 { code[$0] = 0; next }
part == 1 { code[$0] = 2; next }
part == 2 { code[$0] = 8; next }
$0 == "-" { print "t 8"; next }
$0 == "s" { print "t 2"; next }
{ print "t " ($0 in code ? code[$0] : 9) }
'

# Whether an awk program that failed is run once more, five times in all. mawk takes an error
# reading a file (the process ended between the opening and the reading of its stat) for the end
# of everything, and ends; the programs write nothing before they have read every file, so that
# the next try starts clean, and the process that ended is then simply missing.
zs_again() {
    zs_try=$((zs_try + 1))
    [ "$zs_try" -le 5 ]
}

# Which of the PIDs in $1 (a word a line) still run as the processes of the batch's pairs (zs_want): their
# count in zs_count, them in zs_live, the others in zs_gone; fails when awk did not answer.
zs_running() {
    zs_count=
    zs_live=
    zs_gone=
    zs_done=
    zs_try=1
    until zs_text=$(echo "$zs_want$zs_nl=$zs_nl$1" | awk "$zs_awk_common$zs_awk_running"); do
        zs_again || break
    done
    eval "$zs_text"
    [ "$zs_done" = 1 ]
}

# Waits up to a second for every process of zs_wait ("PID ..."), all in one loop: each pass
# reads the stat files of those still waited for; one that has gone, is a zombie or whose PID
# now names a newer process has ended and joins zs_ended. While processes keep ending the next
# pass follows at once; otherwise the loop sleeps a little first. zs_wait keeps the others.
zs_await() {
    zs_clock
    zs_until=$((zs_now + 100))
    zs_before=-1
    while [ -n "$zs_wait" ]; do
        if zs_running "$zs_wait"; then
            zs_wait=$zs_live
            zs_ended="$zs_ended$zs_nl$zs_gone"
            [ -n "$zs_wait" ] || return 0
        else
            # Each try met a process as it ended (zs_again), which happens while many end at
            # once: no news, as when none ended.
            zs_count=$zs_before
        fi
        if [ "$zs_count" = "$zs_before" ]; then
            zs_clock
            [ "$zs_now" -lt "$zs_until" ] || return 0
            sleep 0.01 || sleep 1
        fi
        zs_before=$zs_count
    done
}

# Terminates the processes of pairs "PID STARTTIME" in $@ together: checks each, sends SIGTERM
# to all, waits for all, sends SIGKILL to the survivors together and waits again; then one
# "t CODE" line per pair, in order: OtherFailure (8) for a pair that is not two numbers or
# repeats a PID, NotThere (9) for one that no longer runs with that start time, AccessDenied (2)
# for this shell.
zs_terminate_all() {
    zs_order=
    zs_want=
    zs_wait=
    zs_done=
    # The request's own words, checked by awk alone.
    zs_try=1
    until zs_text=$(printf '%s\n' "$@" |
        awk -v first=1 -v self="$$" -v parent="$zs_parent" "$zs_awk_common$zs_awk_check" |
        awk -v self="$$" -v parent="$zs_parent" "$zs_awk_common$zs_awk_check"); do
        zs_again || break
    done
    eval "$zs_text"
    if [ "$zs_done" != 1 ]; then
        # No check, no signal: every pair failed (a lone number left over counts as one).
        zs_out=
        while [ $# -gt 0 ]; do
            zs_out="${zs_out}t 8$zs_nl"
            if [ $# -ge 2 ]; then shift 2; else shift; fi
        done
        printf '%s' "$zs_out"
        return
    fi
    zs_ended=
    zs_denied=
    zs_failed=
    # One kill for all; only when it fails for some is each asked why. One that kill -0 cannot
    # reach either is still the process listed, which this login may not signal, or has ended
    # since it was checked a moment ago.
    if [ -n "$zs_wait" ] && ! kill -TERM $zs_wait; then
        zs_left=$zs_wait
        zs_wait=
        zs_asked=
        for zs_p in $zs_left; do
            if kill -0 "$zs_p"; then
                zs_wait="$zs_wait$zs_nl$zs_p"
            else
                zs_asked="$zs_asked$zs_nl$zs_p"
            fi
        done
        if zs_running "$zs_asked"; then
            zs_denied=$zs_live
            zs_ended=$zs_gone
        else
            zs_failed=$zs_asked
        fi
    fi
    zs_await
    if [ -n "$zs_wait" ]; then
        kill -KILL $zs_wait
        zs_await
        zs_failed="$zs_failed$zs_nl$zs_wait"
    fi
    # The answer goes out in one write, awk's.
    echo "$zs_ended$zs_nl=$zs_nl$zs_denied$zs_nl=$zs_nl$zs_failed$zs_nl=$zs_nl$zs_order" |
        awk "$zs_awk_answer"
}

# The batches of L or N, of the folders /proc/PID on standard input: every path with all set;
# else the processes of one name, its bytes as hex digits in hex, whose stat begins with its PID,
# " (", the bytes and ") ". They are every process whose kernel name is those bytes (the program
# sends a name whole, or the 15 bytes a kernel name keeps of a longer one), and perhaps a few
# whose name goes on after them with ") ", which the program leaves out, as it decides every
# name. awk turns the digits into bytes and compares them with the files' own: no byte of a name
# reaches the shell. Each stat is followed by its statm, read right after it; a stat that is
# gone is followed by nothing.
#
# Two of these run as a pipeline, so that two processors read the files: the first (first=1)
# keeps every other folder and hands the others on at once, then "=", then its own batch and
# "-" once it has read all of its files. The second reads the folders it was handed meanwhile,
# and writes the first one's batch, then its own, only when the "-" came: a first one that
# failed leaves no part of its batch in the answer, and the second fails too.
# shellcheck disable=SC2016
zs_awk_stats='
BEGIN {
    for (i = 0; i < 16; i++) digit[substr("0123456789abcdef", i + 1, 1)] = i
    for (i = 1; !all && i < length(hex); i += 2) {
        byte = digit[substr(hex, i, 1)] * 16 + digit[substr(hex, i + 1, 1)]
        if (byte == 0) { nul = 1; exit }  # no name holds a NUL
        name = name sprintf("%c", byte)
    }
}
function take(folder,   stat, head) {
    if (folder == "") return
    stat = slurp(folder "/stat")
    head = substr(folder, 7) " (" name ") "
    if (!all && substr(stat, 1, length(head)) != head) return
    path[++n] = folder "/stat"
    record[n] = stat == "" ? "" : stat slurp(folder "/statm")
}
function batch(   i) {
    if (n == 0) return
    print "B " n
    for (i = 1; i <= n; i++) print path[i]
    for (i = 1; i <= n; i++) printf "%s", record[i]
}
first { if (NR % 2) kept[++k] = $0; else print; next }
handed { held[++h] = $0; next }
$0 == "=" { handed = 1; next }
{ take($0) }
END {
    if (nul) exit
    if (first) {
        print "="
        fflush()
        for (i = 1; i <= k; i++) take(kept[i])
        batch()
        print "-"
        exit
    }
    if (h == 0 || held[h] != "-") exit 1
    for (i = 1; i < h; i++) print held[i]
    batch()
}
'

# The answer of L (all=1) or N (hex=DIGITS): the variable for awk in $1.
zs_stats() {
    zs_option=$1
    set +f
    set -- /proc/[0-9]*
    set -f
    IFS=$zs_nl
    zs_text="$*"
    unset IFS
    # Where awk could not run or read to the end, "?" fails the listing rather than cutting it.
    zs_try=1
    until echo "$zs_text" | awk -v first=1 -v "$zs_option" "$zs_awk_common$zs_awk_stats" |
        awk -v "$zs_option" "$zs_awk_common$zs_awk_stats"; do
        zs_again || { printf '?\n'; return; }
    done
    printf 'E\n'
}

zs_named() {
    case ${1-} in *[!0-9a-f]*) printf '?\n'; return ;; esac
    if [ $((${#1} % 2)) != 0 ] || [ ${#1} -gt 30 ]; then
        printf '?\n'
        return
    fi
    zs_stats "hex=${1-}"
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
        L) zs_stats all=1 ;;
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
