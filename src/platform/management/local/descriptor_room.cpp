#include "platform/management/local/descriptor_room.h"

#include <QtGlobal>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace zarvik::wmi {
namespace {

// Far beyond any batch, and a higher limit costs nothing until it is used.
constexpr rlim_t wantedLimit = 1 << 20;

struct RoomState {
    std::mutex mutex;
    int holders = 0;
    rlimit old{};
    bool raised = false;
    rlim_t limit = 0;
};

RoomState& state() {
    static RoomState room;
    return room;
}

void raise(RoomState& room) {
    room.raised = false;
    if (::getrlimit(RLIMIT_NOFILE, &room.old) != 0) {
        room.limit = 0;
        return;
    }
    room.limit = room.old.rlim_cur;
    if (room.old.rlim_cur == RLIM_INFINITY || room.old.rlim_cur >= wantedLimit)
        return;
    rlimit raised = room.old;
    raised.rlim_cur =
        room.old.rlim_max == RLIM_INFINITY ? wantedLimit : qMin(wantedLimit, room.old.rlim_max);
    room.raised = raised.rlim_cur > room.old.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    if (room.raised)
        room.limit = raised.rlim_cur;
}

}  // namespace

std::shared_ptr<const DescriptorRoom> DescriptorRoom::hold() {
    RoomState& room = state();
    const std::lock_guard lock(room.mutex);
    if (room.holders++ == 0)
        raise(room);
    static const DescriptorRoom token;
    return std::shared_ptr<const DescriptorRoom>(&token, [](const DescriptorRoom*) {
        RoomState& room = state();
        const std::lock_guard lock(room.mutex);
        if (--room.holders == 0 && room.raised)
            ::setrlimit(RLIMIT_NOFILE, &room.old);
    });
}

rlim_t DescriptorRoom::limit() const {
    RoomState& room = state();
    const std::lock_guard lock(room.mutex);
    return room.limit;
}

void DescriptorRoom::reserve(rlim_t count) const {
    if (count == 0)
        return;
    const rlim_t soft = limit();
    // The lowest free descriptor, about as many as are open.
    const int lowest = ::open("/", O_PATH | O_CLOEXEC);
    if (lowest < 0)
        return;
    const rlim_t wanted = qMin(rlim_t(lowest) + count, soft > 0 ? soft - 1 : 0);
    // A duplicate numbered at least wanted makes the kernel grow the table to hold it, in one
    // step; closing it leaves the table as large.
    if (wanted > rlim_t(lowest) && wanted <= rlim_t(std::numeric_limits<int>::max())) {
        const int far = ::fcntl(lowest, F_DUPFD_CLOEXEC, int(wanted));
        if (far >= 0)
            ::close(far);
    }
    ::close(lowest);
}

}  // namespace zarvik::wmi
