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

    // Grows this program's table of descriptors at once to take count more than are open now
    // (below the limit). The kernel otherwise doubles it as descriptors are opened, and in a
    // program of several threads each growth waits for a grace period of RCU, some
    // milliseconds: thousands of descriptors opened one by one would wait for a dozen of them.
    // The table never shrinks, so this costs once, eight bytes a descriptor.
    void reserve(rlim_t count) const;
};

}  // namespace zarvik::wmi
