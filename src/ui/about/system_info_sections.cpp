#include "ui/about/system_info_sections.h"

namespace zarvik::ui {
namespace {

// A row whose key and read name are the same.
InfoRow row(const char* name) {
    return PropertyRow(QString::fromLatin1(name), QString::fromLatin1(name));
}

}  // namespace

const InfoSection& OperatingSystemSection() {
    static const InfoSection section{
        QStringLiteral("Select * from Win32_OperatingSystem"),
        QStringLiteral("WINinfo"),
        {
            PropertyRow(QStringLiteral("ComputerName"), QStringLiteral("CSName")),
            row("Caption"),
            row("BuildNumber"),
            row("Version"),
            row("BuildType"),
            PropertyRow(QStringLiteral("OSProductSuite"), QStringLiteral("OSProductsuite")),
            row("OSArchitecture"),
            PropertyRow(QStringLiteral("OSType"), QStringLiteral("OSType"), false),
            JoinedRow(QStringLiteral("ServicePackMajorVersion"),
                      QStringLiteral("ServicePackMajorVersion"),
                      QStringLiteral("ServicePackMinorVersion")),
        }};
    return section;
}

const InfoSection& ProcessorSection() {
    static const InfoSection section{
        QStringLiteral("Select * from Win32_Processor"),
        QStringLiteral("CPUinfo"),
        {
            row("Manufacturer"),
            row("Name"),
            row("Description"),
            row("ProcessorID"),
            row("Architecture"),
            row("AddressWidth"),
            row("NumberOfCores"),
            row("DataWidth"),
            row("Family"),
            PropertyRow(QStringLiteral("MaximumClockSpeed"), QStringLiteral("MaxClockSpeed")),
        }};
    return section;
}

const InfoSection& PhysicalMemorySection() {
    static const InfoSection section{QStringLiteral("Select * from Win32_PhysicalMemory"),
                                     QStringLiteral("MEMORYinfo"),
                                     {
                                         row("Capacity"),
                                         row("Manufacturer"),
                                         row("Name"),
                                         row("SerialNumber"),
                                         row("Speed"),
                                         row("MemoryType"),
                                         row("TotalWidth"),
                                     }};
    return section;
}

const InfoSection& ComputerSystemSection() {
    static const InfoSection section{QStringLiteral("Select * from Win32_ComputerSystem"),
                                     QStringLiteral("PROCESSORSinfo"),
                                     {
                                         row("NumberOfProcessors"),
                                         row("NumberOfLogicalProcessors"),
                                         row("PCSystemType"),
                                         row("SystemType"),
                                     }};
    return section;
}

}  // namespace zarvik::ui
