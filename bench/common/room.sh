# shellcheck shell=bash
# Room for a benchmark's many processes, sourced by the scripts in bench/: the limits that N
# extra processes of this user need, raised for this shell and what it starts, and the
# machine-wide ones raised for the benchmark and put back when the shell exits.

# The machine-wide limits changed here, as "file old-value" lines, put back by restore_room.
room_restore=()

restore_room() {
    local entry
    for entry in "${room_restore[@]}"; do
        echo "${entry#* }" >"${entry%% *}" || echo "could not put back ${entry%% *}" >&2
    done
    room_restore=()
}

# raise_sysctl FILE WANTED: FILE (under /proc/sys) holds at least WANTED, or fails saying why.
raise_sysctl() {
    local file=$1 wanted=$2 old
    old=$(<"$file")
    [ "$old" -ge "$wanted" ] && return 0
    if ! echo "$wanted" 2>/dev/null >"$file"; then
        echo "$file is $old; $wanted are needed and it cannot be raised here" >&2
        return 1
    fi
    room_restore+=("$file $old")
}

# raise_ulimit OPTION WANTED: the soft and hard limit of ulimit OPTION are at least WANTED.
raise_ulimit() {
    local option=$1 wanted=$2 hard soft
    hard=$(ulimit -H"$option")
    if [ "$hard" != unlimited ] && [ "$hard" -lt "$wanted" ]; then
        ulimit -H"$option" "$wanted" 2>/dev/null || {
            echo "ulimit -$option is $hard at most; $wanted are needed" >&2
            return 1
        }
    fi
    soft=$(ulimit -S"$option")
    if [ "$soft" != unlimited ] && [ "$soft" -lt "$wanted" ]; then
        ulimit -S"$option" "$wanted"
    fi
}

# room_for_processes N: this shell may start N more processes beside what runs now; fails saying
# why when it cannot make the room. (Descriptors are the program's own business: it raises its
# soft limit as far as the hard one allows, and works in rounds below it.)
room_for_processes() {
    local n=$1 entries running threads
    entries=(/proc/[0-9]*)
    running=${#entries[@]}
    entries=(/proc/[0-9]*/task/[0-9]*)
    threads=${#entries[@]}
    # Put back also when the benchmark is stopped.
    trap restore_room EXIT
    trap 'exit 143' TERM INT HUP
    # PIDs are handed out in a cycle below pid_max: a wide margin, so that the other processes
    # of a busy machine still find PIDs.
    raise_sysctl /proc/sys/kernel/pid_max $((4 * (n + running))) &&
        raise_sysctl /proc/sys/kernel/threads-max $((2 * (n + threads))) &&
        raise_ulimit u $((n + running + 1000))
}
