/*
 * Ties class names to the functions that produce their instances. findLocalClass looks a name up
 * in a fixed table, and the entry it returns pushes objects one by one into the caller's visitor,
 * which ends the run by returning false. Process objects share the one localTerminator(); the
 * machine classes go through fromList, which builds a class's whole list before the first visit.
 */
#include "platform/management/local/local_classes.h"

#include "platform/management/local/local_terminator.h"
#include "platform/management/local/machine_classes.h"
#include "platform/management/local/proc_reader.h"

#include <array>

namespace zarvik::wmi {
namespace {

void enumerateProcesses(const InstanceVisitor& visit) {
    walkProcesses([&](ProcessFacts&& facts) {
        return visit(
            SWbemObject(std::make_shared<ProcessObject>(std::move(facts), localTerminator())));
    });
}

void enumerateNamed(const QString& name, const InstanceVisitor& visit) {
    for (ProcessFacts& facts : readProcessesNamed(name)) {
        if (!visit(
                SWbemObject(std::make_shared<ProcessObject>(std::move(facts), localTerminator()))))
            return;
    }
}

// The result holds nothing but the pointer read, so the machine is read at each enumeration, not
// when the table is built.
std::function<void(const InstanceVisitor&)>
fromList(std::vector<SWbemObject> (*read)(const MachineFacts&)) {
    return [read](const InstanceVisitor& visit) {
        for (const SWbemObject& object : read(MachineFacts::live())) {
            if (!visit(object))
                return;
        }
    };
}

const std::array<LocalClass, 5>& localClasses() {
    // Static, so a LocalClass pointer from findLocalClass stays valid in a task queued on another
    // thread.
    static const std::array<LocalClass, 5> classes = {{
        {QStringLiteral("Win32_Process"), enumerateProcesses, enumerateNamed},
        {QStringLiteral("Win32_OperatingSystem"), fromList(operatingSystemObjects), {}},
        {QStringLiteral("Win32_Processor"), fromList(processorObjects), {}},
        {QStringLiteral("Win32_ComputerSystem"), fromList(computerSystemObjects), {}},
        {QStringLiteral("Win32_PhysicalMemory"), fromList(physicalMemoryObjects), {}},
    }};
    return classes;
}

}  // namespace

const LocalClass* findLocalClass(const QString& name) {
    for (const LocalClass& candidate : localClasses()) {
        if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

}  // namespace zarvik::wmi
