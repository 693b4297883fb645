/*
 * Gives an empty list for each of four machine classes, so callers see no instances and no error.
 */
#include "platform/management/machine_classes.h"
namespace zarvik::wmi {
std::vector<SWbemObject> operatingSystemObjects() {
    return {};
}
std::vector<SWbemObject> processorObjects() {
    return {};
}
std::vector<SWbemObject> computerSystemObjects() {
    return {};
}
std::vector<SWbemObject> physicalMemoryObjects() {
    return {};
}
}  // namespace zarvik::wmi
