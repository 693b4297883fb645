#pragma once

// Real child processes under a chosen program name, for tests and benchmarks that list and
// terminate processes. Every child still running is killed and reaped when the object goes, and
// the kernel kills any child whose starting thread ends first (PR_SET_PDEATHSIG), so start them
// from a thread that outlives them, normally the test's main thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace zarvik::test {

struct ChildOptions {
    bool ignoreSigterm = false;  // the child survives SIGTERM and needs SIGKILL
    // A kernel name set by the child itself (prctl PR_SET_NAME, cut to 15 bytes), for names a
    // file name cannot carry, such as ones with '/'; any bytes but NUL. Empty: the program name.
    QByteArray comm;
    // Pages of fresh memory the child writes to before it says it is ready, so that its
    // resident size grows by that many.
    int touchedPages = 0;
    // When 0 or more, the child ends this many milliseconds after SIGTERM instead of at once.
    int slowSigtermMsecs = -1;
    // When 0 or more (and the test is root), the child runs as this user and group ID.
    int uid = -1;
};

class ChildProcesses {
public:
    // Starts count children whose program name (the base name of their first argument, and the
    // kernel's comm, cut to 15 bytes) is name, and waits until each is ready. name must be a
    // valid file name: not empty, no '/', not "." or "..".
    ChildProcesses(const QString& name, int count = 1, ChildOptions options = {});
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // False when not all children could be started; errorString() says why.
    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }

    int count() const { return int(pids_.size()); }
    qint64 pid(int index) const { return pids_.at(index); }
    QList<qint64> pids() const { return pids_; }

    // Whether child index has ended, reaping it if so; waits up to msecs for it.
    bool waitForEnd(int index, int msecs = 0);
    // Kills and reaps child index at once.
    void kill(int index);
    // Kills and reaps all children.
    void killAll();
    // How many children have not yet been seen to end.
    int runningCount();

private:
    QTemporaryDir dir_;
    QList<qint64> pids_;
    QList<bool> reaped_;
    QString error_;
};

// A name no other process has: stem followed by a random part, cut to length characters when
// length is given (at least stem.size() + 6).
QString uniqueName(const QString& stem, int length = 0);

}  // namespace zarvik::test
