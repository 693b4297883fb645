#pragma once

// Waiting on the UI thread without freezing it. A login, a batch of terminations or a slow
// remote answer can take seconds; meanwhile the window must still repaint, its timers tick and
// sink events arrive, but nothing the user does may start other work on top of the one under
// way. So these waits process every event except user input, which is dropped while they last.

#include <QDeadlineTimer>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace zarvik::wmi {

// Processes the calling thread's events until done() holds or the deadline passes; returns
// whether done() held. Mouse, key, wheel and touch input and a window's close request that
// arrive meanwhile are discarded, not kept for later.
bool waitWithEvents(const std::function<bool()>& done,
                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Runs job on a pool thread and waits for it to return as waitWithEvents does. Without an
// application object there are no events to process, and job runs on the calling thread.
// job must not throw.
void runJobWithEvents(const std::function<void()>& job);

// The same for any work, with its result; what work throws is thrown here.
template <typename Work> auto runWithEvents(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        runJobWithEvents([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        runJobWithEvents([&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

}  // namespace zarvik::wmi
