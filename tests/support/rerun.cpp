/*
 * Starts the running test program again for one test function, with limits set in the child before
 * the program loads. The marker variable lets that function tell that it is the rerun.
 */
#include "support/rerun.h"

#include <QCoreApplication>
#include <QProcess>
#include <sched.h>
#include <sys/resource.h>

namespace zarvik::test {

Rerun rerunWithOpenFileLimit(const QString& testFunction, const QString& marker, int openFiles,
                             bool oneProcessor) {
    QProcess rerun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(marker, QStringLiteral("1"));
    rerun.setProcessEnvironment(environment);
    rerun.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec, so it should keep to plain system calls. Limits and
    // processor affinity both survive the exec.
    rerun.setChildProcessModifier([openFiles, oneProcessor] {
        const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (!oneProcessor || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        // Takes the lowest processor already allowed, since processor 0 may not be: with 2 and 3
        // allowed, it picks 2.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                return;
            }
        }
    });
    rerun.start(QCoreApplication::applicationFilePath(), {testFunction});
    Rerun result;
    result.finished = rerun.waitForFinished(300000) && rerun.exitStatus() == QProcess::NormalExit;
    result.exitCode = rerun.exitCode();
    result.output = rerun.readAll();
    // Also reached after a crash, when there is nothing left to kill. After a timeout, the output
    // holds what had arrived by then.
    if (!result.finished) {
        rerun.kill();
        rerun.waitForFinished();
    }
    return result;
}

}  // namespace zarvik::test
