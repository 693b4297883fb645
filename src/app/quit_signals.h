#pragma once

#include <functional>

namespace zarvik::app {

// From now on SIGTERM, SIGINT and SIGHUP (the session logging out, a `kill`, Ctrl-C) end the
// program only after cleanup has run on the UI thread: the signal is noted by its handler and
// handled as an event, cleanup runs, and then the program ends by the same signal, so that
// whoever sent it sees it did. It does not unwind through the windows: a question or countdown
// left open must not go on to act. Needs the application object.
void endOnQuitSignals(std::function<void()> cleanup);

}  // namespace zarvik::app
