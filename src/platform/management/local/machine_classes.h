#pragma once

// The instances of the machine classes of the local computer, read afresh at each call.

#include "platform/management/service/wbem.h"

#include <vector>

namespace zarvik::wmi {

std::vector<SWbemObject> operatingSystemObjects();
std::vector<SWbemObject> processorObjects();
std::vector<SWbemObject> computerSystemObjects();
std::vector<SWbemObject> physicalMemoryObjects();

}  // namespace zarvik::wmi
