#pragma once

// The provider of this computer: processes from /proc, machine facts from /proc, /sys and /etc.

#include "platform/management/service/provider.h"

#include <memory>

namespace zarvik::wmi {

std::shared_ptr<WbemProvider> makeLocalProvider();

}  // namespace zarvik::wmi
