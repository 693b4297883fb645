#include "platform/management/local/local_terminator.h"

#include "platform/management/local/local_batch.h"
#include "platform/management/local/proc_reader.h"
#include "platform/management/service/event_wait.h"

namespace zarvik::wmi {

LocalTerminator::LocalTerminator(std::chrono::milliseconds grace) : grace_(grace) {}

std::vector<qint32> LocalTerminator::terminateAll(const std::vector<ListedProcess>& processes) {
    // The listed numbers are those of /proc's namespace; signalled from this one they would
    // reach other processes.
    if (!procNumbersAsThisProgram())
        throw WbemError::fromCode(WbemCode::GenericFailure, procOfAnotherNamespace());
    // The waits can last two grace periods; they run off the UI thread so that the window
    // keeps painting meanwhile.
    return runWithEvents([&] { return terminateListedTogether(processes, grace_); });
}

void LocalTerminator::setAdministrator(std::shared_ptr<AdministratorTerminator> administrator) {
    const std::lock_guard lock(mutex_);
    administrator_ = std::move(administrator);
}

AdministratorTerminator* LocalTerminator::administrator() {
    const std::lock_guard lock(mutex_);
    return administrator_.get();
}

QString procOfAnotherNamespace() {
    return QStringLiteral(
        "Zarvik runs in a PID namespace of its own, but /proc shows the processes of another "
        "one, whose process numbers name other processes here or none; mount a /proc of this "
        "namespace (unshare --mount-proc) to end processes");
}

const std::shared_ptr<LocalTerminator>& localTerminator() {
    static const auto terminator = std::make_shared<LocalTerminator>();
    return terminator;
}

}  // namespace zarvik::wmi
