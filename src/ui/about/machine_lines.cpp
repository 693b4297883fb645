/*
 * Builds display text purely from settings values; nothing here queries the machine. Each builder
 * reads keys ending in 1, the number collectSection gives to the first object of a result set, so
 * further processors or memory modules do not appear. The collectors have to run first under the
 * same appName, though values from an earlier run still show when a later collection fails.
 */
#include "ui/about/machine_lines.h"

#include "platform/settings/settings_store.h"
#include "ui/about/memory_size.h"

namespace zarvik::ui {

using settings::GetSetting;
namespace {

QString stored(const QString& appName, const char* section, const char* key) {
    return GetSetting(appName, QString::fromLatin1(section), QString::fromLatin1(key), QString());
}

}  // namespace

// ServicePackMajorVersion1 already holds major and minor joined by joinedRow, so parts 0 and 0
// print as "ServicePack 0.0".
QString operatingSystemLine(const QString& appName) {
    return stored(appName, "WINinfo", "Caption1") + QStringLiteral(" [") +
           stored(appName, "WINinfo", "Version1") + QStringLiteral("] ServicePack ") +
           stored(appName, "WINinfo", "ServicePackMajorVersion1") + QStringLiteral("  Build: ") +
           stored(appName, "WINinfo", "BuildNumber1");
}

// Name, clock speed and cores come from the first processor's object, the two processor counts
// from the computer system's section.
QString processorLine(const QString& appName) {
    return stored(appName, "CPUinfo", "Name1") + QStringLiteral(", ") +
           stored(appName, "CPUinfo", "MaximumClockSpeed1") + QStringLiteral(" Mhz, ") +
           stored(appName, "CPUinfo", "NumberOfCores1") + QStringLiteral(" Core(s), ") +
           stored(appName, "PROCESSORSinfo", "NumberOfProcessors1") +
           QStringLiteral(" Physiscal Processor(s), ") +
           stored(appName, "PROCESSORSinfo", "NumberOfLogicalProcessors1") +
           QStringLiteral(" Logical Processor(s), Manufacturer: ") +
           stored(appName, "CPUinfo", "Manufacturer1");
}

QString memoryLine(const QString& appName) {
    // Absent and empty text look alike here, and both end the line with "MIXED."
    const QString manufacturer = stored(appName, "MEMORYinfo", "Manufacturer1");
    return QStringLiteral("Memory type: ") + stored(appName, "MEMORYinfo", "Name1") +
           QStringLiteral(", Size: ") + memorySizeText(stored(appName, "MEMORYinfo", "Capacity1")) +
           QStringLiteral(", Speed: ") + stored(appName, "MEMORYinfo", "Speed1") +
           (manufacturer.isEmpty() ? QStringLiteral(" (NanoSec), Manufacturer: MIXED.")
                                   : QStringLiteral(" (NanoSec), Manufacturer: ") + manufacturer);
}

}  // namespace zarvik::ui
