#pragma once

// The identity of a process that no other process of this boot ever has, where the kernel
// gives one: a pidfd lives on pidfs (Linux 6.9 and later), whose inode number is unique per
// process until the computer restarts. A PID and a start time in clock ticks can both be
// reused within one tick; this cannot. Older kernels make every pidfd the same anonymous
// inode, and then there is none.

#include "platform/management/procfs/listed_process.h"

#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace zarvik::wmi {

// pidfs's magic number (PID_FS_MAGIC), which older kernel headers lack.
inline constexpr decltype(statfs::f_type) pidfsMagic = 0x50494446;

// The identity of the pidfd's process; none where the kernel gives none. Only where the inode
// number is 64 bits: a 32-bit one is the low half of the identity and wraps.
inline std::optional<quint64> processIdentity(int pidfd) {
    struct statfs filesystem = {};
    struct stat file = {};
    if (sizeof(file.st_ino) < 8 || sizeof(long) < 8 || ::fstatfs(pidfd, &filesystem) != 0 ||
        filesystem.f_type != pidfsMagic || ::fstat(pidfd, &file) != 0 || file.st_ino == 0)
        return std::nullopt;
    return quint64(file.st_ino);
}

// The identity of the listed process: the one it was listed with, else that of its pin (the
// pidfd that proves which process the listing read); 0 when neither gives one.
inline quint64 listedIdentity(const ListedProcess& listed) {
    if (listed.identity != 0)
        return listed.identity;
    const ProcessPin* pin = listed.pin.get();
    if (!pin || pin->pid() != listed.pid || pin->startTime() != listed.startTime)
        return 0;
    return processIdentity(pin->pidfd()).value_or(0);
}

}  // namespace zarvik::wmi
