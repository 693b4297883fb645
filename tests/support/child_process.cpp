/*
 * Starts copies of one helper program under a chosen name and keeps track of them until they are
 * reaped. The constructor links the name to the helper, spawns the children with a clean signal
 * state and waits until each has written a byte to a shared pipe. pids_ and reaped_ run in
 * parallel by index, and a PID is signalled or waited for only while its reaped_ entry is false.
 * Both waitForEnd and kill set that entry, and the destructor kills whatever is left.
 */
#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zarvik::test {
namespace {

// The children's signal state does not depend on what the test runner set.
class SpawnAttributes {
public:
    // Blocked and ignored signals survive an exec, so a runner that ignores SIGTERM would
    // otherwise pass that on and the children would not end on it.
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT})
            sigaddset(&defaults, signo);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        // Without these flags posix_spawn disregards the mask and the default set stored above.
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// Reads one readiness byte from each of count children.
QString waitForReady(int readFd, int count) {
    QElapsedTimer timer;
    timer.start();
    std::vector<char> buffer(4096);
    int ready = 0;
    while (ready < count) {
        pollfd entry{readFd, POLLIN, 0};
        // The 60 seconds cover all children together. The floor of 0 matters because a negative
        // timeout makes poll wait forever.
        const int left = int(qMax<qint64>(60000 - timer.elapsed(), 0));
        const int polled = ::poll(&entry, 1, left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return QStringLiteral("children did not get ready in time");
        // One read may collect the bytes of many children; with 5000 of them, the first takes at
        // most 4096.
        const ssize_t n = ::read(readFd, buffer.data(),
                                 std::min<std::size_t>(buffer.size(), std::size_t(count - ready)));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file means that no write end is open any more while bytes are still owed, so some
        // child ended without reporting.
        if (n <= 0)
            return QStringLiteral("a child ended before it was ready");
        ready += int(n);
    }
    return {};
}

}  // namespace

ChildProcesses::ChildProcesses(const QString& name, int count, ChildOptions options) {
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return;
    }
    const QByteArray program = QFile::encodeName(dir_.filePath(name));
    // Running the helper through a link gives the process the link's name, without copying the
    // program.
    if (::symlink(ZARVIK_TEST_CHILD, program.constData()) != 0) {
        error_ = QStringLiteral("symlink: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    QList<QByteArray> arguments = {program, "--parent=" + QByteArray::number(qint64(::getpid()))};
    if (options.ignoreSigterm)
        arguments.append("--ignore-sigterm");
    if (options.slowSigtermMsecs >= 0)
        arguments.append("--slow-sigterm=" + QByteArray::number(options.slowSigtermMsecs));
    if (options.uid >= 0)
        arguments.append("--uid=" + QByteArray::number(options.uid));
    if (!options.comm.isEmpty())
        arguments.append("--comm=" + options.comm);
    if (options.touchedPages > 0)
        arguments.append("--touch-pages=" + QByteArray::number(options.touchedPages));
    // The pointers lead into the byte arrays of arguments, so that list must stay unchanged until
    // the last spawn.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the children; only the copy that dup2 makes on
    // descriptor 3 stays open there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    const SpawnAttributes attributes;
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, program.constData(), &actions, attributes.get(),
                                        argv.data(), environ);
        // posix_spawn returns its error number instead of setting errno. Children started before
        // the failure stay in pids_ and are killed by the destructor.
        if (error != 0) {
            error_ = QStringLiteral("posix_spawn: ") + QString::fromLocal8Bit(std::strerror(error));
            break;
        }
        pids_.append(pid);
        reaped_.append(false);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; while it was open, the read could not reach end of
    // file.
    if (error_.isEmpty())
        error_ = waitForReady(pipeFds[0], count);
    ::close(pipeFds[0]);
}

ChildProcesses::~ChildProcesses() {
    killAll();
}

bool ChildProcesses::waitForEnd(int index, int msecs) {
    if (reaped_.at(index))
        return true;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        const pid_t result = ::waitpid(pid_t(pids_.at(index)), &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as ended too.
        if (result == pid_t(pids_.at(index)) || (result < 0 && errno == ECHILD)) {
            reaped_[index] = true;
            return true;
        }
        // Tested after waitpid, so msecs of 0 still makes one check without sleeping.
        if (timer.elapsed() >= msecs)
            return false;
        ::usleep(1000);
    }
}

// An unreaped child keeps its PID, so signalling it by PID cannot hit another process.
void ChildProcesses::kill(int index) {
    if (reaped_.at(index))
        return;
    ::kill(pid_t(pids_.at(index)), SIGKILL);
    int status = 0;
    while (::waitpid(pid_t(pids_.at(index)), &status, 0) < 0 && errno == EINTR) {
    }
    reaped_[index] = true;
}

// Signals all children before waiting for the first, so that they end side by side. The second
// SIGKILL from kill() does nothing to a child that is already dead.
void ChildProcesses::killAll() {
    for (int i = 0; i < pids_.size(); ++i) {
        if (!reaped_.at(i))
            ::kill(pid_t(pids_.at(i)), SIGKILL);
    }
    for (int i = 0; i < pids_.size(); ++i)
        kill(i);
}

// Not a pure query: it reaps each child that has ended and marks it in reaped_.
int ChildProcesses::runningCount() {
    int running = 0;
    for (int i = 0; i < pids_.size(); ++i)
        running += waitForEnd(i) ? 0 : 1;
    return running;
}

// Random base-36 digits are added until there are enough, then cut. A stem of 3 gets 12 of them by
// default, and 5 when length is 8.
QString uniqueName(const QString& stem, int length) {
    QString name = stem;
    while (name.size() < qMax(length, int(stem.size()) + 12))
        name += QString::number(QRandomGenerator::global()->generate(), 36);
    return length > 0 ? name.left(length) : name.left(stem.size() + 12);
}

}  // namespace zarvik::test
