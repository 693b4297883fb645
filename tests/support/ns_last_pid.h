#pragma once

// Picks the PID the next process of this PID namespace gets: the one after pid. Needs the
// namespace's own ns_last_pid, writable by its root (the first process of a namespace that a
// test made for itself).

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace zarvik::test {

// Whether ns_last_pid now holds pid.
inline bool setLastPid(pid_t pid) {
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(pid);
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

}  // namespace zarvik::test
