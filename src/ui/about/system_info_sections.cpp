/*
 * Describes, as plain data, which management class each section queries and which properties it
 * keeps under which keys. Each function hands out one shared, constant InfoSection, which
 * collectSection then carries out. The line builders in machine_lines.cpp look values up by these
 * section and key names plus a number, so a name changed here has to change there too, or its
 * piece of the line turns empty.
 */
#include "ui/about/system_info_sections.h"

namespace zarvik::ui {
namespace {

// A row whose key and read name are the same.
InfoRow row(const char* name) {
    // Leaves indexed at its default of true, so row("Name") writes Name1, Name2 and so on.
    return propertyRow(QString::fromLatin1(name), QString::fromLatin1(name));
}

}  // namespace

const InfoSection& operatingSystemSection() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const InfoSection section{
        QStringLiteral("Select * from Win32_OperatingSystem"),
        QStringLiteral("WINinfo"),
        {
            propertyRow(QStringLiteral("ComputerName"), QStringLiteral("CSName")),
            row("Caption"),
            row("BuildNumber"),
            row("Version"),
            row("BuildType"),
            propertyRow(QStringLiteral("OSProductSuite"), QStringLiteral("OSProductsuite")),
            row("OSArchitecture"),
            propertyRow(QStringLiteral("OSType"), QStringLiteral("OSType"), false),
            joinedRow(QStringLiteral("ServicePackMajorVersion"),
                      QStringLiteral("ServicePackMajorVersion"),
                      QStringLiteral("ServicePackMinorVersion")),
        }};
    return section;
}

// MaximumClockSpeed is this store's own key for the property MaxClockSpeed, and processorLine asks
// for it as MaximumClockSpeed1. A machine with two processor objects fills keys ending in 1 and 2.
const InfoSection& processorSection() {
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
            propertyRow(QStringLiteral("MaximumClockSpeed"), QStringLiteral("MaxClockSpeed")),
        }};
    return section;
}

// The class yields one object per memory module, so two modules give Capacity1 and Capacity2, and
// no total is stored. Capacity is kept as a plain count of bytes, which memorySizeText scales only
// when the line is built.
const InfoSection& physicalMemorySection() {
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

// These counts describe the whole computer, unlike NumberOfCores in "CPUinfo", which belongs to a
// single processor. processorLine combines both sections, so it needs this one collected as well.
const InfoSection& computerSystemSection() {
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
