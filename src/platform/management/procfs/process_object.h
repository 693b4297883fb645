#pragma once

// The Win32_Process object, the same for every provider; only the way it terminates differs.

#include "platform/management/procfs/listed_process.h"
#include "platform/management/procfs/proc_parse.h"
#include "platform/management/service/provider.h"

#include <memory>
#include <vector>

namespace zarvik::wmi {

// How a provider ends its processes; the batch of its ProcessObjects goes through here too.
class ProcessTerminator : public WbemBatchTerminator {
public:
    // Ends exactly the process listed with this PID and start time; a TerminateResult code.
    // Throws WbemError when the call itself cannot be made (for example a lost session).
    virtual qint32 terminate(qint64 pid, quint64 startTime) = 0;
    // Ends all of these processes together: every one is checked and signalled before any is
    // waited for, and survivors are escalated together. One TerminateResult code per process,
    // in order; PIDs are above 0. Throws WbemError as terminate does.
    virtual std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) = 0;

    // Objects are ProcessObjects of this terminator.
    std::vector<TerminateOutcome>
    terminateBatch(const std::vector<const WbemObjectImpl*>& objects) final;
};

// Properties: Handle (the PID as decimal text), ProcessId, Name, Priority and WorkingSetSize
// (bytes); Null where a fact is missing.
class ProcessObject : public WbemObjectImpl {
public:
    ProcessObject(ProcessFacts facts, std::shared_ptr<ProcessTerminator> terminator);

    QString className() const override;
    QVariant property(const QString& name) const override;
    qint32 terminate() const override;
    WbemBatchTerminator* batchTerminator() const override { return terminator_.get(); }

    const ProcessFacts& facts() const { return facts_; }

private:
    ProcessFacts facts_;
    std::shared_ptr<ProcessTerminator> terminator_;
};

}  // namespace zarvik::wmi
