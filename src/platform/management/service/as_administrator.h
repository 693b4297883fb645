#pragma once

// Ending as administrator the processes that a batch was refused (TerminateResult::
// AccessDenied: they belong to another user): on this computer through polkit (pkexec runs the
// program's helper), on a remote one through sudo over the same SSH session. The system asks
// the user meanwhile (polkit's authentication dialog, sudo's password); the window keeps
// painting while it does (event_wait.h).

#include "platform/management/service/wbem.h"

#include <QString>
#include <optional>
#include <vector>

namespace zarvik::wmi {

// Where the objects, all of one computer, can be ended as administrator: that computer's name
// for the question, empty for this one; nothing when they cannot (no helper or pkexec here, a
// remote login that is root already or has no sudo, objects of several computers).
std::optional<QString> administratorComputer(const std::vector<SWbemObject>& objects);

// Ends the objects as administrator as one batch, checked as the first one was; one outcome
// per object, in order. When it could not be done at all, every outcome holds the failure,
// whose description is the reason ("cancelled", "not authorised", sudo's own words).
std::vector<TerminateOutcome> terminateAllAsAdministrator(const std::vector<SWbemObject>& objects);

}  // namespace zarvik::wmi
