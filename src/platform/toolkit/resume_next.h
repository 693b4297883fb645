#pragma once

// One statement of a handler that goes on when a statement fails: the step runs, and a failure
// it meets by design is dropped so the handler carries on with its next step. By design means
// a toolkit run-time error (runtime_error.h) or one of the Failures the caller names: the errors
// of the service the handler calls, as in ResumeNext<WbemError>(...). Anything else is a fault
// of the program and is not hidden: it goes on up (in a test, it fails the test). Returns
// whether the step succeeded, for the rare caller that must know.

#include "platform/toolkit/runtime_error.h"

#include <utility>

namespace zarvik::toolkit {

namespace detail {

template <typename Step> bool runStep(Step& step) {
    step();
    return true;
}

template <typename Failure, typename... Others, typename Step> bool runStep(Step& step) {
    try {
        return runStep<Others...>(step);
    } catch (const Failure&) {
        return false;
    }
}

}  // namespace detail

template <typename... Failures, typename Step> bool ResumeNext(Step&& step) {
    return detail::runStep<RuntimeError, Failures...>(step);
}

}  // namespace zarvik::toolkit
