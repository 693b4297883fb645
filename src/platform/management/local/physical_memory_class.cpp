#include "platform/management/local/machine_classes.h"
#include "platform/management/local/machine_facts.h"
#include "platform/management/local/smbios.h"
#include "platform/management/service/null_value.h"
#include "platform/management/service/property_object.h"

#include <QDir>
#include <QFile>

namespace zarvik::wmi {
namespace {

SWbemObject moduleObject(const MemoryDevice& device) {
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

// Installed memory: the memory blocks the kernel knows, else MemTotal (which leaves out what
// the kernel reserved).
std::optional<quint64> installedMemory() {
    const QString root = QStringLiteral("/sys/devices/system/memory/");
    bool ok = false;
    const quint64 blockSize =
        readSystemFile(root + QStringLiteral("block_size_bytes")).value_or("").toULongLong(&ok, 16);
    const qsizetype blocks = QDir(root).entryList({QStringLiteral("memory*")}, QDir::Dirs).size();
    if (ok && blockSize > 0 && blocks > 0)
        return blockSize * quint64(blocks);
    const auto meminfo = readSystemFile(QStringLiteral("/proc/meminfo"));
    for (const QByteArray& line : meminfo.value_or(QByteArray()).split('\n')) {
        if (line.startsWith("MemTotal:")) {
            const quint64 kB = line.mid(9).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok)
                return kB * 1024;
        }
    }
    return std::nullopt;
}

// The raw table; readable by root only.
std::optional<QByteArray> smbiosTable() {
    QFile file(QStringLiteral("/sys/firmware/dmi/tables/DMI"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

std::vector<SWbemObject> physicalMemoryObjects() {
    const auto table = smbiosTable();
    const auto devices = table ? parseMemoryDevices(*table) : std::nullopt;
    std::vector<SWbemObject> objects;
    if (devices) {
        for (const MemoryDevice& device : *devices)
            objects.push_back(moduleObject(device));
    }
    if (objects.empty()) {
        MemoryDevice whole;
        whole.capacity = installedMemory();
        objects.push_back(moduleObject(whole));
    }
    return objects;
}

}  // namespace zarvik::wmi
