#include "platform/management/local/local_terminator.h"

#include "platform/management/local/local_batch.h"
#include "platform/management/service/event_wait.h"

namespace zarvik::wmi {

LocalTerminator::LocalTerminator(std::chrono::milliseconds grace) : grace_(grace) {}

std::vector<qint32> LocalTerminator::terminateAll(const std::vector<ListedProcess>& processes) {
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

const std::shared_ptr<LocalTerminator>& localTerminator() {
    static const auto terminator = std::make_shared<LocalTerminator>();
    return terminator;
}

}  // namespace zarvik::wmi
