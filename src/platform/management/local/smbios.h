#pragma once

// Memory modules from the SMBIOS structure table (/sys/firmware/dmi/tables/DMI), type 17.

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace zarvik::wmi {

// One installed memory device; an unset field is not known.
struct MemoryDevice {
    std::optional<quint64> capacity;  // bytes
    std::optional<QString> manufacturer;
    std::optional<QString> serialNumber;
    std::optional<quint64> speed;       // MT/s, which the tables call MHz
    std::optional<quint64> memoryType;  // the SMBIOS code, for example 0x1A DDR4
    std::optional<quint64> totalWidth;  // bits, error-correction bits included
};

// The installed devices (empty sockets left out) in table order, or nothing when a structure
// runs past the end of the data or is shorter than its header says.
std::optional<std::vector<MemoryDevice>> parseMemoryDevices(QByteArrayView table);

}  // namespace zarvik::wmi
