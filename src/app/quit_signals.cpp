/*
 * Carries a signal from its handler to the Qt event loop over a socket pair: noteSignal writes the
 * signal's number as one byte, and a notifier on the other end reads it and does the rest as
 * ordinary code.
 */
#include "app/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zarvik::app {
namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pipe that turns a signal into an event.
int signalWriteEnd = -1;

void noteSignal(int signal) {
    // A failing write changes errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &number, 1);
    errno = saved;
}

}  // namespace

void endOnQuitSignals(std::function<void()> cleanup) {
    int ends[2];
    // Non-blocking, so that a full socket fails the handler's write instead of stalling the thread
    // it interrupted.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    signalWriteEnd = ends[1];
    auto* notifier =
        new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [readEnd = ends[0], cleanup = std::move(cleanup)] {
                         unsigned char number = 0;
                         if (::read(readEnd, &number, 1) != 1)
                             return;
                         if (cleanup)
                             cleanup();
                         // Without the default action back in place, raise would only run
                         // noteSignal again.
                         std::signal(number, SIG_DFL);
                         std::raise(number);
                     });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace zarvik::app
