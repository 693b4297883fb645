// Times the local provider's listing and termination against the bare /proc reading it is
// built on, ps and pkill, with N extra processes of one name. Prints medians and ratios.
//
// Usage: zarvik_bench_local N [RUNS [KILL_RUNS [KILL_WARM_UP]]]
// (KILL_WARM_UP 0: the kill runs without a warm-up run first, where the runs at smaller N have
// warmed the same paths already and one more run would cost minutes of starting processes)

#include "common/bench_stats.h"
#include "platform/management/service/provider.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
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

// As the termination flow does it: bind, query, and the objects terminated as one batch. Adds
// the seconds of the bind and query, and those of the batch, to the two phases.
void terminateThroughProvider(const QString& name, double* queried = nullptr,
                              double* batched = nullptr) {
    std::vector<SWbemObject> objects;
    const double query = secondsOf([&] {
        SWbemServices services =
            GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//."));
        SWbemObjectSet set = services.ExecQuery(
            QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(name));
        while (auto object = set.Next())
            objects.push_back(*object);
    });
    std::vector<TerminateOutcome> outcomes;
    const double batch = secondsOf([&] { outcomes = terminateAll(objects); });
    for (const TerminateOutcome& outcome : outcomes) {
        if (outcome.result != 0)
            std::fprintf(stderr, "Terminate failed\n");
    }
    if (queried)
        *queried += query;
    if (batched)
        *batched += batch;
}

// Blocks until every child has ended, without reaping it (the children reap them when they
// go): the kernel wakes each wait when that child ends.
void awaitEnds(const ChildProcesses& children) {
    for (qint64 pid : children.pids()) {
        siginfo_t info{};
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
}

// pkill, then waiting until every child has ended.
void terminateThroughPkill(const QString& name, const ChildProcesses& children) {
    QProcess::execute(QStringLiteral("pkill"), {"-x", name});
    awaitEnds(children);
}

// The floor of ending processes and waiting for it: all signals first, then the same waits, by
// PID (the children are this program's own), without any check, so that it needs no
// descriptors at any N.
void signalAndWait(const ChildProcesses& children) {
    for (qint64 pid : children.pids())
        ::kill(pid_t(pid), SIGTERM);
    awaitEnds(children);
}

}  // namespace

namespace {

// The name of the figure at N extra processes.
std::string at(const char* name, int n) {
    return std::string(name) + "_n" + std::to_string(n);
}

// The figure at N as a target where N is one of targetNs, else as information.
void result(const char* name, int n, double value, const char* op, double target,
            std::initializer_list<int> targetNs) {
    if (std::find(targetNs.begin(), targetNs.end(), n) != targetNs.end())
        zarvik::bench::reportTarget(at(name, n), value, op, target);
    else
        zarvik::bench::reportInfo(at(name, n), value, "x");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    // Each kill run starts 3 N fresh children.
    const int killRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int killWarmUps = argc > 4 ? std::max(0, std::atoi(argv[4])) : 1;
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
    std::vector<double> queryPhase, batchPhase;
    for (int run = 1 - killWarmUps; run <= killRuns; ++run) {
        double queried = 0;
        double batched = 0;
        ChildProcesses forProvider(name, n);
        const double t = secondsOf([&] { terminateThroughProvider(name, &queried, &batched); });
        if (forProvider.runningCount() != 0)
            std::fprintf(stderr, "provider left %d running\n", forProvider.runningCount());
        forProvider.killAll();
        ChildProcesses forPkill(name, n);
        const double k = secondsOf([&] { terminateThroughPkill(name, forPkill); });
        forPkill.killAll();  // reaped, so that no more than N children exist at any time
        ChildProcesses forFloor(name, n);
        const double b = secondsOf([&] { signalAndWait(forFloor); });
        if (run <= 0)
            continue;  // warm-up
        provider.push_back(t);
        pkill.push_back(k);
        batch.push_back(b);
        queryPhase.push_back(queried);
        batchPhase.push_back(batched);
    }

    // Processes that ignore SIGTERM cost the batch its whole grace once, not once each: the
    // same at every N, so measured at the first only.
    std::vector<double> ignoring;
    const int stubbornCount = 200;
    for (int run = 0; n == 1000 && run < 3; ++run) {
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
    const auto kill = [&](const char* what, double seconds, const char* note) {
        std::printf("  %-34s %9.2f ms  %6.2f us/process%s\n", what, seconds * 1000,
                    seconds * 1e6 / n, note);
    };
    std::printf("N = %d extra processes, %d processes listed, %d runs (kill: %d), medians\n", n,
                listed, runs, killRuns);
    line("reference stat and statm reads", ref);
    line("ExecQuery, every property read", median(query));
    line("InstancesOfAsync to OnCompleted", median(async));
    line("ps -e -o pid=,comm=,pri=,rss=", median(ps));
    kill("terminate all N through provider", median(provider), "");
    kill("  of which bind and query", median(queryPhase), "");
    kill("  of which the batch", median(batchPhase), "");
    kill("pkill -x and wait for all N", median(pkill), "");
    kill("signal all, then wait for all", median(batch), "  (the floor)");
    result("local_query_vs_reference", n, median(query) / ref, "<=", 1.3, {1000, 5000, 20000});
    result("local_async_vs_reference", n, median(async) / ref, "<=", 1.3, {1000, 5000});
    result("local_ps_vs_query", n, median(ps) / median(query), ">=", 3.0, {1000, 5000});
    result("local_terminate_vs_pkill", n, median(provider) / median(pkill),
           "<=", n == 1000 ? 0.35 : 0.30, {1000, 5000});
    // Signalling the processes and waiting for their ends, against the same pkill: what no
    // termination that waits for the ends can go below.
    zarvik::bench::reportInfo(at("local_terminate_floor_vs_pkill", n),
                              median(batch) / median(pkill), "x");
    if (!ignoring.empty()) {
        std::printf("  %-34s %9.2f ms\n", "terminate 200 ignoring SIGTERM",
                    median(ignoring) * 1000);
        zarvik::bench::reportTarget("local_terminate_ignoring_term_s", median(ignoring), "<=", 2.5);
    }
    return 0;
}
