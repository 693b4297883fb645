#pragma once

// The instances of the machine classes, read afresh from the machine at each call.

#include "platform/management/local/machine_facts.h"
#include "platform/management/service/wbem.h"

#include <vector>

namespace zarvik::wmi {

std::vector<SWbemObject> operatingSystemObjects(const MachineFacts& machine);
std::vector<SWbemObject> processorObjects(const MachineFacts& machine);
std::vector<SWbemObject> computerSystemObjects(const MachineFacts& machine);
std::vector<SWbemObject> physicalMemoryObjects(const MachineFacts& machine);

}  // namespace zarvik::wmi
