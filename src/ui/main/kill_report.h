#pragma once

#include "platform/management/service/wbem.h"

#include <QString>
#include <optional>
#include <vector>

namespace zarvik::ui {

// What the termination flow tells the user after a batch: how many of the processes of that
// name could not be ended and why, or nothing when every one ended or was already gone. A
// result of 2 (another user's) or 8 (any other failure), or a call that could not be made,
// counts as not ended; 9 (no longer there) does not.
std::optional<QString>
KillFailureMessage(const QString& processName,
                   const std::vector<zarvik::wmi::TerminateOutcome>& outcomes);

}  // namespace zarvik::ui
