#pragma once

#include "platform/management/service/wbem.h"

#include <QString>
#include <optional>
#include <vector>

namespace zarvik::ui {

// What the termination flow tells the user after a batch: how many of the processes of that
// name could not be ended and why, or nothing when every one ended or was already gone. A
// result of AccessDenied or OtherFailure (TerminateResult), or a call that could not be made,
// counts as not ended; NotThere does not.
std::optional<QString>
killFailureMessage(const QString& processName,
                   const std::vector<zarvik::wmi::TerminateOutcome>& outcomes);

}  // namespace zarvik::ui
