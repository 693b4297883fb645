/*
 * Answers property queries on one listed process from its stored facts, and turns batches of such
 * objects into process lists to be ended. The ordinary and the administrator's batch both go
 * through terminateWith and differ only in the call they give it. That call returns its codes by
 * position, and terminateWith writes each one to the outcome of the object it belongs to.
 */
#include "platform/management/procfs/process_object.h"

#include "platform/management/service/null_value.h"

namespace zarvik::wmi {

ProcessObject::ProcessObject(ProcessFacts facts, std::shared_ptr<ProcessTerminator> terminator)
    : facts_(std::move(facts)), terminator_(std::move(terminator)) {}

QString ProcessObject::className() const {
    return QStringLiteral("Win32_Process");
}

QVariant ProcessObject::property(const QString& name) const {
    if (name.compare(QLatin1String("Handle"), Qt::CaseInsensitive) == 0)
        return QString::number(facts_.pid);
    if (name.compare(QLatin1String("ProcessId"), Qt::CaseInsensitive) == 0)
        return QVariant::fromValue(facts_.pid);
    if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return facts_.name;
    if (name.compare(QLatin1String("Priority"), Qt::CaseInsensitive) == 0)
        return orNull(facts_.priority);
    if (name.compare(QLatin1String("WorkingSetSize"), Qt::CaseInsensitive) == 0) {
        // A pinned process that was listed without its size reads it when asked.
        if (!facts_.workingSetSize && facts_.pin)
            return orNull(facts_.pin->residentBytes());
        // Reached with a known size, or with neither size nor pin, which gives Null. A size read
        // from the pin is not stored in facts_, so the next query asks the pin again.
        return orNull(facts_.workingSetSize);
    }
    // An unknown name is an error rather than Null, which stands for a known property without a
    // value.
    throw WbemError::fromCode(WbemCode::NotFound, QStringLiteral("Win32_Process.") + name);
}

void ProcessTerminator::terminateBatch(const std::vector<const WbemObjectImpl*>& objects,
                                       std::span<TerminateOutcome> outcomes) {
    terminateWith(
        [this](const std::vector<ListedProcess>& processes) { return terminateAll(processes); },
        objects, outcomes);
}

std::optional<QString> ProcessTerminator::administratorComputer() {
    AdministratorTerminator* elevated = administrator();
    return elevated ? elevated->computer() : std::nullopt;
}

void ProcessTerminator::terminateBatchAsAdministrator(
    const std::vector<const WbemObjectImpl*>& objects, std::span<TerminateOutcome> outcomes) {
    AdministratorTerminator* elevated = administrator();
    if (!elevated) {
        // The qualified call reaches the base class; unqualified, it would call this override
        // again without end.
        WbemBatchTerminator::terminateBatchAsAdministrator(objects, outcomes);
        return;
    }
    terminateWith(
        [elevated](const std::vector<ListedProcess>& processes) {
            return elevated->terminateAll(processes);
        },
        objects, outcomes);
}

// Needs an outcome for each object. For PIDs 40, 0 and 52, processes holds 40 and 52 and indexes
// holds 0 and 2, so results[1] goes to outcomes[2], while outcomes[1] is already OtherFailure.
void ProcessTerminator::terminateWith(
    const std::function<std::vector<qint32>(const std::vector<ListedProcess>&)>& terminate,
    const std::vector<const WbemObjectImpl*>& objects, std::span<TerminateOutcome> outcomes) {
    std::vector<ListedProcess> processes;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ProcessFacts& facts = static_cast<const ProcessObject*>(objects[i])->facts();
        // PID 0 and below address process groups or every process; never signal those.
        if (facts.pid <= 0) {
            outcomes[i].result = TerminateResult::OtherFailure;
            continue;
        }
        processes.push_back(ListedProcess{facts.pid, facts.startTime, facts.pin});
        indexes.push_back(i);
    }
    if (processes.empty())
        return;
    const std::vector<qint32> results = terminate(processes);
    // Checked before any code is written: with a wrong count, codes could not be matched to their
    // objects, and a longer list would read past the end of indexes.
    if (results.size() != processes.size())
        throw WbemError::fromCode(WbemCode::GenericFailure,
                                  QStringLiteral("a batch gave the wrong number of results"));
    for (std::size_t k = 0; k < results.size(); ++k)
        outcomes[indexes[k]].result = results[k];
}

}  // namespace zarvik::wmi
