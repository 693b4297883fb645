#pragma once

// Closes descriptors on a thread of its own. Closing the last pidfd of a process that has ended
// frees its PID in the kernel, some microseconds each: the pins of thousands of processes that
// a kill has just ended, let go at once by the thread that drops their objects (the window's),
// would otherwise hold that thread for tens of milliseconds.

#include "platform/management/local/descriptor_room.h"

#include <memory>

namespace zarvik::wmi {

// Closes fd soon, and then lets go of room, the hold that kept a place for it.
void closeSoon(int fd, std::shared_ptr<const DescriptorRoom> room);

}  // namespace zarvik::wmi
