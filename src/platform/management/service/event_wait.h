#pragma once

// Waiting on the UI thread without freezing it. A login, a batch of terminations or a slow
// remote answer can take seconds; meanwhile the window must still repaint, but nothing the user
// does may start other work on top of the one under way. Every wait of the program that can
// last goes through here, and these are its rules:
//
// What runs during a wait: every event of the thread except user input. Windows repaint and
// move; interval timers tick (the main window's count, a countdown); queued calls run, among
// them the management sinks' OnObjectReady and OnCompleted, so a listing that was under way
// when the wait began goes on and can complete inside it; the sockets and processes of remote
// sessions are read.
//
// What is dropped: mouse, key, wheel, touch, tablet and context-menu input, shortcuts, and a
// window's close request from its title bar. Dropped, not kept for later: a click made while
// the window waits does nothing, also after the wait. The one exception is a modal window that
// opened during the wait (a listing's failure box, shown by a completion that arrived
// meanwhile): it takes input as usual, so that it can be answered, and its modality keeps the
// windows below it, the one that waits among them, from taking any.
//
// What a window must guard against: a handler that waits can find, once the wait returns, that
// timers and sink events have changed the window (rows added, the lights set to idle, "Kill
// Process" disabled by a completion). And an event handler that is on the stack below the wait
// (or below a modal box) has not finished: an object whose signal is being delivered there, such
// as the sink of the completion that opened a failure box, must not be destroyed before it
// returns (SWbemSink::retire).

#include <QDeadlineTimer>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace zarvik::wmi {

// Processes the calling thread's events until done() holds or the deadline passes; returns
// whether done() held. Input is dropped as the rules above say.
bool waitWithEvents(const std::function<bool()>& done,
                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Runs job on a pool thread and waits for it to return as waitWithEvents does. Without an
// application object there are no events to process, and job runs on the calling thread.
// job must not throw, and must not touch the UI thread's objects: they go on changing meanwhile.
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
        // Without a result the work threw.
        if (!result)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

}  // namespace zarvik::wmi
