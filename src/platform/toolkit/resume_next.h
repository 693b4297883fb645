#pragma once

#include <exception>

namespace zarvik::toolkit {

// One statement of a handler that goes on when a statement fails: the step runs, and a failure
// it raises is dropped so the handler carries on with its next step. Returns whether the step
// succeeded, for the rare caller that must know.
template <typename Step> bool ResumeNext(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zarvik::toolkit
