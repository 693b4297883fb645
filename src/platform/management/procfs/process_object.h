#pragma once

// The Win32_Process object, the same for every provider; only the way it terminates differs.

#include "platform/management/procfs/listed_process.h"
#include "platform/management/procfs/proc_parse.h"
#include "platform/management/service/provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zarvik::wmi {

// How a provider ends, as administrator, processes that its terminator was refused: the same
// batch with the same checks, run with the rights of root (as_administrator.h).
class AdministratorTerminator {
public:
    virtual ~AdministratorTerminator() = default;
    // The computer's name for the question, empty for this one; nothing when it cannot be done.
    virtual std::optional<QString> computer() = 0;
    // As ProcessTerminator::terminateAll. Throws WbemError whose description is the reason when
    // it could not be done at all.
    virtual std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) = 0;
};

// How a provider ends its processes: the ProcessObjects of one batch, one or many, go to it
// together.
class ProcessTerminator : public WbemBatchTerminator {
public:
    // Ends all of these processes together, each exactly the one listed with its PID and start
    // time: every one is checked and signalled before any is waited for, and survivors are
    // escalated together. One TerminateResult code per process, in order; PIDs are above 0.
    // Throws WbemError when the call itself cannot be made (for example a lost session).
    virtual std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) = 0;

    // Objects are ProcessObjects of this terminator. Where the provider's codes are matched to
    // the objects they are for.
    void terminateBatch(const std::vector<const WbemObjectImpl*>& objects,
                        std::span<TerminateOutcome> outcomes) final;

    // What ends these processes as administrator; null (the default): nothing.
    virtual AdministratorTerminator* administrator() { return nullptr; }
    std::optional<QString> administratorComputer() final;
    void terminateBatchAsAdministrator(const std::vector<const WbemObjectImpl*>& objects,
                                       std::span<TerminateOutcome> outcomes) final;

private:
    void terminateWith(
        const std::function<std::vector<qint32>(const std::vector<ListedProcess>&)>& terminate,
        const std::vector<const WbemObjectImpl*>& objects, std::span<TerminateOutcome> outcomes);
};

// Properties: Handle (the PID as decimal text), ProcessId, Name, Priority and WorkingSetSize
// (bytes); Null where a fact is missing.
class ProcessObject : public WbemObjectImpl {
public:
    ProcessObject(ProcessFacts facts, std::shared_ptr<ProcessTerminator> terminator);

    QString className() const override;
    QVariant property(const QString& name) const override;
    WbemBatchTerminator* batchTerminator() const override { return terminator_.get(); }

    const ProcessFacts& facts() const { return facts_; }

private:
    ProcessFacts facts_;
    std::shared_ptr<ProcessTerminator> terminator_;
};

}  // namespace zarvik::wmi
