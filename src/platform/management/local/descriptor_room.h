#pragma once

// Room for many open descriptors at once. A batch of terminations and the pins of a named
// walk hold one descriptor per process, thousands where a name has thousands of processes,
// beyond the usual soft limit of 1024. While anything holds the room, the soft limit of open
// files is raised as far as the hard limit lets it; the last holder to go puts it back.

#include <memory>
#include <sys/resource.h>

namespace zarvik::wmi {

class DescriptorRoom {
public:
    // A hold on the room, shared with every other holder of the moment.
    static std::shared_ptr<const DescriptorRoom> hold();

    // The soft limit while the room is held: descriptors are numbered below it.
    rlim_t limit() const;
};

}  // namespace zarvik::wmi
