#!/usr/bin/env bash
# The remote provider's listing and termination over a real sshd on loopback against ssh with
# ps and pkill, with 1000 extra processes on the remote side, medians of 11 runs (the login
# alone scatters by a tenth from run to run). Usage: bench/remote.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/remote.sh BUILD_DIR}
program=$build/bench/remote/zarvik_bench_remote
[ -x "$program" ] || { echo "missing $program; build the zarvik_bench_remote target" >&2; exit 1; }
[ -x /usr/sbin/sshd ] || { echo "needs sshd (openssh-server)" >&2; exit 1; }
for tool in ssh unshare nsenter; do
    command -v "$tool" >/dev/null ||
        { echo "needs ssh (openssh-client), unshare and nsenter (util-linux)" >&2; exit 1; }
done
"$program" 1000 11
