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

// What the termination flow tells the user when the query for the processes of that name
// failed, so that none was ended: why, in the service's words.
QString queryFailureMessage(const QString& processName, const zarvik::wmi::WbemError& failure);

// The question put instead of that report when some were refused with access denied and can be
// ended as administrator: the report, then whether to, naming the computer unless it is this
// one (computer empty).
QString administratorQuestion(const QString& report, const QString& computer);

// The report after ending as administrator could not be done at all, for the reason given (the
// system's words: cancelled, not authorised, ...; drawn with visible escapes, visible_text.h):
// the batch's report (the refused ones still denied), then why. refused is how many were to be
// ended as administrator.
QString administratorFailureMessage(const QString& report, qsizetype refused,
                                    const QString& computer, const QString& reason);

}  // namespace zarvik::ui
