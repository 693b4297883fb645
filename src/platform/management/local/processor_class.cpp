/*
 * Builds one Win32_Processor object per CPU package from the machine facts and the key/value
 * blocks of the CPU information. processorObjects picks a block for each package with blockOf, and
 * the small helpers turn its entries into property values. A fact that is not known becomes a null
 * value rather than a guess, since the keys present differ between x86 and ARM. Machine name,
 * architecture and processor id are read once and shared by all the objects.
 */
#include "platform/management/local/machine_classes.h"
#include "platform/management/service/null_value.h"
#include "platform/management/service/property_object.h"

namespace zarvik::wmi {
namespace {

using CpuInfoBlock = QHash<QByteArray, QByteArray>;

// A missing key gives a null value, while a key with nothing after it gives an empty string.
QVariant text(const CpuInfoBlock& block, const char* key) {
    const auto value = block.find(key);
    return value == block.end() ? QVariant() : QVariant(QString::fromUtf8(*value));
}

// Base 0 lets the prefix choose the base, so "25" and "0x19" both give 25. A missing key reads as
// empty bytes, which do not parse, and so ends up null too.
QVariant number(const CpuInfoBlock& block, const char* key) {
    bool ok = false;
    const quint64 value = block.value(key).toULongLong(&ok, 0);
    return ok ? QVariant(value) : QVariant();
}

// The vendors of the ARM "CPU implementer" codes most often met.
QVariant armImplementer(const CpuInfoBlock& block) {
    static const QHash<QByteArray, QString> names = {
        {"0x41", QStringLiteral("ARM")},       {"0x42", QStringLiteral("Broadcom")},
        {"0x43", QStringLiteral("Cavium")},    {"0x46", QStringLiteral("Fujitsu")},
        {"0x48", QStringLiteral("HiSilicon")}, {"0x4e", QStringLiteral("NVIDIA")},
        {"0x51", QStringLiteral("Qualcomm")},  {"0x53", QStringLiteral("Samsung")},
        {"0x61", QStringLiteral("Apple")},     {"0xc0", QStringLiteral("Ampere")},
    };
    // The match is byte for byte, so a code must be spelled as in the table, in lower-case hex
    // with its 0x.
    const auto name = names.find(block.value("CPU implementer"));
    return name == names.end() ? QVariant() : QVariant(*name);
}

// As the processor reports itself: "x86_64 Family 25 Model 1 Stepping 1".
QVariant description(const CpuInfoBlock& block, const QString& machine) {
    if (block.contains("cpu family"))
        return QStringLiteral("%1 Family %2 Model %3 Stepping %4")
            .arg(machine, QString::fromUtf8(block.value("cpu family")),
                 QString::fromUtf8(block.value("model")),
                 QString::fromUtf8(block.value("stepping")));
    if (block.contains("CPU part"))
        return QStringLiteral("%1 Part %2 Revision %3")
            .arg(machine, QString::fromUtf8(block.value("CPU part")),
                 QString::fromUtf8(block.value("CPU revision")));
    return {};
}

// On x86 the "lm" flag tells what the processor can do even under a 32-bit system, so DataWidth
// can be 64 where AddressWidth is 32. The flags are split into words because a plain search would
// also hit "lahf_lm".
bool has64BitData(const CpuInfoBlock& block, const QString& machine) {
    if (block.contains("flags"))
        return block.value("flags").split(' ').contains("lm");
    return is64BitMachine(machine);
}

const CpuInfoBlock* blockOf(const QList<CpuInfoBlock>& blocks, int cpu) {
    for (const CpuInfoBlock& block : blocks) {
        // toInt gives 0 for a missing key as well, so without the contains test a block with no
        // processor number would pass for CPU 0.
        if (block.value("processor").toInt() == cpu && block.contains("processor"))
            return &block;
    }
    // A CPU with no block of its own borrows the first one. The pointer refers into blocks, which
    // must outlive its use.
    return blocks.isEmpty() ? nullptr : &blocks.front();
}

}  // namespace

std::vector<SWbemObject> processorObjects(const MachineFacts& facts) {
    const QList<CpuInfoBlock> blocks = facts.cpuInfo();
    const QString& machine = facts.names().machine;
    const auto architecture = architectureCode(machine);
    const QVariant id = orNull(facts.names().processorId);
    std::vector<SWbemObject> objects;
    for (const CpuPackage& package : facts.cpuPackages()) {
        // Stands in when there are no blocks at all, so that the lookups below find nothing and
        // the properties come out null.
        static const CpuInfoBlock none;
        const CpuInfoBlock* found = blockOf(blocks, package.cpus.value(0));
        const CpuInfoBlock& block = found ? *found : none;
        const QVariant manufacturer =
            block.contains("vendor_id") ? text(block, "vendor_id") : armImplementer(block);
        objects.push_back(makePropertyObject(
            QStringLiteral("Win32_Processor"),
            {
                {QStringLiteral("Manufacturer"), manufacturer},
                {QStringLiteral("Name"), text(block, "model name")},
                {QStringLiteral("Description"), description(block, machine)},
                {QStringLiteral("ProcessorId"), id},
                {QStringLiteral("Architecture"), orNull(architecture)},
                {QStringLiteral("AddressWidth"), quint64(is64BitMachine(machine) ? 64 : 32)},
                {QStringLiteral("NumberOfCores"),
                 package.cores > 0 ? QVariant(quint64(package.cores)) : QVariant()},
                {QStringLiteral("NumberOfLogicalProcessors"), quint64(package.cpus.size())},
                {QStringLiteral("DataWidth"), quint64(has64BitData(block, machine) ? 64 : 32)},
                {QStringLiteral("Family"), number(block, "cpu family")},
                {QStringLiteral("MaxClockSpeed"), orNull(package.maxClockMHz)},
            }));
    }
    return objects;
}

}  // namespace zarvik::wmi
