#pragma once

#include <functional>

namespace zarvik::toolkit {

// From now on SIGTERM, SIGINT and SIGHUP (the session logging out, a `kill`, Ctrl-C) end the
// program only after cleanup has run: the signal is noted by its handler and wakes a thread of
// its own, which runs cleanup and then ends the program by the same signal, so that whoever
// sent it sees it did. Whatever the UI thread is doing (busy, or in a wait), it does not hold
// the end up; cleanup therefore runs off the UI thread and must be safe there. It does not
// unwind through the windows: a question or countdown left open must not go on to act.
void endOnQuitSignals(std::function<void()> cleanup);

}  // namespace zarvik::toolkit
