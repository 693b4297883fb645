/*
 * Lists the memory modules described by the SMBIOS table, one Win32_PhysicalMemory object for each
 * device parsed. When that yields none, a single object stands for all installed memory, so
 * callers get at least one object.
 */
#include "platform/management/local/machine_classes.h"
#include "platform/management/local/smbios.h"
#include "platform/management/service/null_value.h"
#include "platform/management/service/property_object.h"

namespace zarvik::wmi {
namespace {

SWbemObject moduleObject(const MemoryDevice& device) {
    // Name is the same for every module, so it cannot tell two of them apart.
    return makePropertyObject(QStringLiteral("Win32_PhysicalMemory"),
                              {
                                  {QStringLiteral("Capacity"), orNull(device.capacity)},
                                  {QStringLiteral("Manufacturer"), orNull(device.manufacturer)},
                                  {QStringLiteral("Name"), QStringLiteral("Physical Memory")},
                                  {QStringLiteral("SerialNumber"), orNull(device.serialNumber)},
                                  {QStringLiteral("Speed"), orNull(device.speed)},
                                  {QStringLiteral("MemoryType"), orNull(device.memoryType)},
                                  {QStringLiteral("TotalWidth"), orNull(device.totalWidth)},
                              });
}

}  // namespace

std::vector<SWbemObject> physicalMemoryObjects(const MachineFacts& machine) {
    const auto table = machine.smbiosTable();
    const auto devices = table ? parseMemoryDevices(*table) : std::nullopt;
    std::vector<SWbemObject> objects;
    if (devices) {
        for (const MemoryDevice& device : *devices)
            objects.push_back(moduleObject(device));
    }
    // Tests the objects rather than the table, so an unreadable table, one that fails to parse and
    // one without devices all end here. A program not running as root takes this path, as only
    // root can read the table.
    if (objects.empty()) {
        MemoryDevice whole;
        // May itself be nothing, and then Capacity is null.
        whole.capacity = machine.installedMemory();
        objects.push_back(moduleObject(whole));
    }
    return objects;
}

}  // namespace zarvik::wmi
