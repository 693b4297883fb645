#include "platform/toolkit/quit_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zarvik::toolkit {
namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pipe that wakes the thread that ends the program.
int signalWriteEnd = -1;

void noteSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &number, 1);
    errno = saved;
}

// Waits for the first signal noted, runs cleanup, and ends the program by that signal. Runs on
// a thread of its own, so that a window thread that is busy, or waits, cannot hold it up.
void endOnFirstSignal(int readEnd, const std::function<void()>& cleanup) {
    unsigned char number = 0;
    for (;;) {
        const ssize_t got = ::read(readEnd, &number, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        return;  // the pipe broke: no signal can be told any more
    }
    if (cleanup)
        cleanup();
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), number);
    // The signal ends the process as soon as it is delivered, to this thread or another.
    for (;;)
        ::pause();
}

}  // namespace

void endOnQuitSignals(std::function<void()> cleanup) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    signalWriteEnd = ends[1];
    // The handler must never block: a second signal while the first is handled is dropped.
    const int flags = ::fcntl(ends[1], F_GETFL);
    ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    std::thread(endOnFirstSignal, ends[0], std::move(cleanup)).detach();
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace zarvik::toolkit
