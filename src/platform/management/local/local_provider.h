#pragma once

// The provider of this computer: processes from /proc, machine facts from /proc, /sys and /etc
// and from what the kernel and the processor tell through calls (machine_facts.h).

#include "platform/management/service/provider.h"

#include <memory>

namespace zarvik::wmi {

// terminateHelper: the helper that pkexec runs to end, as administrator, the processes that a
// batch was refused (zarvik-terminate); empty: none, and nobody is asked.
std::shared_ptr<WbemProvider> makeLocalProvider(const QString& terminateHelper = {});

}  // namespace zarvik::wmi
