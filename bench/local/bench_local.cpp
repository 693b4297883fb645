// Times the local provider's listing and termination against the bare /proc reading it is
// built on, ps and pkill, with N extra processes of one name. Prints medians and ratios.
//
// Usage: zarvik_bench_local N [RUNS]

#include "common/bench_stats.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace zarvik::wmi;
using zarvik::bench::median;
using zarvik::bench::secondsOf;
using zarvik::test::ChildProcesses;

namespace {

// One openat and one read of a file below the /proc descriptor; false when it is gone.
bool readOnce(int dirFd, const char* path, char* buffer, std::size_t size) {
    const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ::read(fd, buffer, size) > 0;
    ::close(fd);
    return read;
}

// The physical limit of this way of listing: one openat and one read of stat, and the same of
// statm, per process.
int referenceLoop() {
    DIR* dir = ::opendir("/proc");
    const int dirFd = ::dirfd(dir);
    char path[sizeof(dirent::d_name) + 8];
    char buffer[1024];
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "%s/stat", entry->d_name);
        if (!readOnce(dirFd, path, buffer, sizeof buffer))
            continue;
        std::snprintf(path, sizeof path, "%s/statm", entry->d_name);
        if (readOnce(dirFd, path, buffer, sizeof buffer))
            ++count;
    }
    ::closedir(dir);
    return count;
}

const QStringList processProperties = {"Handle", "ProcessId", "Name", "Priority", "WorkingSetSize"};

// Reads every property, as a caller that shows them would.
qint64 touch(const SWbemObject& object) {
    qint64 sum = 0;
    for (const QString& name : processProperties)
        sum += object.Get(name).toString().size();
    return sum;
}

int providerQuery(SWbemServices& services) {
    SWbemObjectSet set = services.ExecQuery(QStringLiteral("Select * from Win32_Process"));
    int count = 0;
    qint64 sum = 0;
    while (auto object = set.Next()) {
        sum += touch(*object);
        ++count;
    }
    return sum > 0 ? count : 0;
}

int providerAsync(SWbemServices& services) {
    SWbemSink sink;
    QEventLoop loop;
    int count = 0;
    QObject::connect(&sink, &SWbemSink::OnObjectReady, [&](const SWbemObject& object) {
        touch(object);
        ++count;
    });
    QObject::connect(&sink, &SWbemSink::OnCompleted, &loop, &QEventLoop::quit);
    services.InstancesOfAsync(sink, QStringLiteral("Win32_Process"));
    loop.exec();
    return count;
}

int psList() {
    QProcess ps;
    ps.start(QStringLiteral("ps"), {"-e", "-o", "pid=,comm=,pri=,rss="});
    ps.waitForFinished(-1);
    return int(ps.readAllStandardOutput().count('\n'));
}

// As the termination flow does it: bind, query, and the objects terminated as one batch.
void terminateThroughProvider(const QString& name) {
    SWbemServices services =
        GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//."));
    SWbemObjectSet set = services.ExecQuery(
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(name));
    std::vector<SWbemObject> objects;
    while (auto object = set.Next())
        objects.push_back(*object);
    for (const TerminateOutcome& outcome : terminateAll(objects)) {
        if (outcome.result != 0)
            std::fprintf(stderr, "Terminate failed\n");
    }
}

// pkill, then waiting until every child is seen to end.
void terminateThroughPkill(const QString& name, ChildProcesses& children) {
    QProcess::execute(QStringLiteral("pkill"), {"-x", name});
    for (int i = 0; i < children.count(); ++i)
        children.waitForEnd(i, 10000);
}

// The machine's own limit when every process can end in parallel, without the checks the
// provider makes: all signals first, then all waits.
void terminateBatch(const ChildProcesses& children) {
    std::vector<int> fds;
    for (qint64 pid : children.pids()) {
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
        fds.push_back(fd);
    }
    for (int fd : fds) {
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, 10000);
        ::close(fd);
    }
}

}  // namespace

namespace {

// One result line for the figure at N extra processes.
void result(const char* name, int n, double value, const char* op, double target) {
    zarvik::bench::reportTarget(std::string(name) + "_n" + std::to_string(n), value, op, target);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    // Not 15 characters, so that no cmdline is read for it and pkill -x sees the whole name.
    const QString name = zarvik::test::uniqueName(QStringLiteral("zkbench"), 13);

    std::vector<double> reference, query, async, ps, provider, pkill, batch;
    int listed = 0;
    {
        ChildProcesses children(name, n);
        if (!children.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(children.errorString()));
            return 1;
        }
        SWbemServices services = GetObject(QStringLiteral("winmgmts://."));
        // Interleaved, so that a change of the machine's load touches every contender alike.
        for (int run = 0; run <= runs; ++run) {
            const double r = secondsOf([&] { listed = referenceLoop(); });
            const double q = secondsOf([&] { providerQuery(services); });
            const double a = secondsOf([&] { providerAsync(services); });
            const double p = secondsOf([&] { psList(); });
            if (run == 0)
                continue;  // warm-up
            reference.push_back(r);
            query.push_back(q);
            async.push_back(a);
            ps.push_back(p);
        }
    }
    const int killRuns = 3;  // each run starts 3 N fresh children
    for (int run = 0; run <= killRuns; ++run) {
        ChildProcesses forProvider(name, n);
        const double t = secondsOf([&] { terminateThroughProvider(name); });
        if (forProvider.runningCount() != 0)
            std::fprintf(stderr, "provider left %d running\n", forProvider.runningCount());
        forProvider.killAll();
        ChildProcesses forPkill(name, n);
        const double k = secondsOf([&] { terminateThroughPkill(name, forPkill); });
        ChildProcesses forBatch(name, n);
        const double b = secondsOf([&] { terminateBatch(forBatch); });
        if (run == 0)
            continue;
        provider.push_back(t);
        pkill.push_back(k);
        batch.push_back(b);
    }

    // Processes that ignore SIGTERM cost the batch its whole grace once, not once each.
    std::vector<double> ignoring;
    const int stubbornCount = 200;
    for (int run = 0; run < 3; ++run) {
        zarvik::test::ChildOptions stubborn;
        stubborn.ignoreSigterm = true;
        ChildProcesses children(name, stubbornCount, stubborn);
        if (!children.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(children.errorString()));
            return 1;
        }
        ignoring.push_back(secondsOf([&] { terminateThroughProvider(name); }));
        if (children.runningCount() != 0)
            std::fprintf(stderr, "provider left %d running\n", children.runningCount());
    }

    const double ref = median(reference);
    const auto line = [&](const char* what, double seconds) {
        std::printf("  %-34s %9.2f ms  %6.2f us/process  %5.2f x reference\n", what, seconds * 1000,
                    seconds * 1e6 / listed, seconds / ref);
    };
    std::printf("N = %d extra processes, %d processes listed, %d runs, medians\n", n, listed, runs);
    line("reference stat and statm reads", ref);
    line("ExecQuery, every property read", median(query));
    line("InstancesOfAsync to OnCompleted", median(async));
    line("ps -e -o pid=,comm=,pri=,rss=", median(ps));
    std::printf("  %-34s %9.2f ms\n", "terminate all N through provider", median(provider) * 1000);
    std::printf("  %-34s %9.2f ms\n", "pkill -x and wait for all N", median(pkill) * 1000);
    std::printf("  %-34s %9.2f ms  (parallel ends, for orientation)\n",
                "pidfd: signal all, then wait all", median(batch) * 1000);
    result("local_query_vs_reference", n, median(query) / ref, "<=", 1.3);
    result("local_async_vs_reference", n, median(async) / ref, "<=", 1.3);
    result("local_ps_vs_query", n, median(ps) / median(query), ">=", 3.0);
    result("local_terminate_vs_pkill", n, median(provider) / median(pkill), "<=", 0.35);
    std::printf("  %-34s %9.2f ms\n", "terminate 200 ignoring SIGTERM", median(ignoring) * 1000);
    if (n == 1000)  // the same figure at every N; reported once
        zarvik::bench::reportTarget("local_terminate_ignoring_term_s", median(ignoring), "<=", 2.5);
    return 0;
}
