#pragma once

// A descriptor and its one owner, which closes it however the code that opened it ends.

#include <QtGlobal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace zarvik::wmi {

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) noexcept : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // The descriptor, which the caller owns from now on.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The pidfd of the process with this PID; none, with errno set, when it cannot be opened.
inline OwnedFd openPidFd(qint64 pid) {
    return OwnedFd(int(::syscall(SYS_pidfd_open, pid_t(pid), 0)));
}

}  // namespace zarvik::wmi
