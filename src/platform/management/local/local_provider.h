#pragma once

// The provider of this computer: processes from /proc, machine facts from /proc, /sys and /etc
// and from what the kernel and the processor tell through calls (machine_facts.h).

#include "platform/management/service/provider.h"

#include <memory>

namespace zarvik::wmi {

std::shared_ptr<WbemProvider> makeLocalProvider();

}  // namespace zarvik::wmi
