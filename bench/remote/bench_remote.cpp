// Times the remote provider against plain ssh over the same sshd on loopback, with N extra
// processes of one name on the remote side (a PID namespace of its own): a full listing (bind,
// then the asynchronous enumeration with every property read, until OnCompleted) against
// `ssh HOST ps -e -o pid=,comm=,pri=,rss=`, and terminating the N processes (bind, the
// termination query and Terminate on each) against `ssh HOST pkill -x NAME` followed by
// waiting until none is left. Prints medians and ratios.
//
// Usage: zarvik_bench_remote N [RUNS]

#include "common/bench_stats.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "support/ssh_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zarvik::wmi;
using zarvik::bench::median;
using zarvik::bench::secondsOf;
using zarvik::test::NamespaceProcesses;
using zarvik::test::SshServer;

namespace {

const QString moniker = QStringLiteral("winmgmts://") + SshServer::hostAlias();

// Bind and list as the main window does, reading every property of every row.
int providerListing() {
    int rows = 0;
    qint32 result = -1;
    {
        SWbemServices services = GetObject(moniker);
        SWbemSink sink;
        QEventLoop loop;
        QObject::connect(&sink, &SWbemSink::OnObjectReady, [&](const SWbemObject& object) {
            for (const char* name : {"Name", "Handle", "Priority", "WorkingSetSize"})
                object.Get(QString::fromLatin1(name));
            ++rows;
        });
        QObject::connect(&sink, &SWbemSink::OnCompleted, [&](qint32 hResult, const WbemError&) {
            result = hResult;
            loop.quit();
        });
        services.InstancesOfAsync(sink, QStringLiteral("Win32_process"));
        loop.exec();
    }
    return result == 0 ? rows : -1;
}

QByteArray ssh(const SshServer& server, const QStringList& command) {
    QProcess process;
    process.start(QStringLiteral("ssh"), QStringList{QStringLiteral("-F"), server.sshConfig(),
                                                     QStringLiteral("--"), SshServer::hostAlias()}
                                             << command);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// Bind, query and terminate as the termination flow does.
int providerTermination(const QString& name) {
    SWbemServices services = GetObject(
        QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") + SshServer::hostAlias());
    SWbemObjectSet set = services.ExecQuery(
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + WqlStringLiteral(name));
    int ended = 0;
    while (auto object = set.Next())
        ended += object->Terminate() == 0 ? 1 : 0;
    return ended;
}

// Lets sessions that were let go close, so that each run logs in afresh.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    SshServer server;
    if (!server.isValid() || !server.hasNamespace()) {
        std::fprintf(stderr, "cannot run the remote side: %s\n",
                     qPrintable(server.isValid() ? server.namespaceError() : server.errorString()));
        return 1;
    }
    const QString sshCommand = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([sshCommand] { return sshCommand; }));
    const QString name =
        QStringLiteral("zrb%1").arg(QRandomGenerator::global()->bounded(100000, 999999));

    std::vector<double> listing, ps;
    {
        NamespaceProcesses extra(server, name, n);
        if (!extra.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(extra.errorString()));
            return 1;
        }
        int rows = 0;
        for (int run = -1; run < runs; ++run) {  // run -1 warms up
            const double provider = secondsOf([&] { rows = providerListing(); });
            settle();
            int lines = 0;
            const double baseline = secondsOf([&] {
                lines =
                    int(ssh(server, {QStringLiteral("ps"), QStringLiteral("-e"),
                                     QStringLiteral("-o"), QStringLiteral("pid=,comm=,pri=,rss=")})
                            .count('\n'));
            });
            if (rows < n || lines < n) {
                std::fprintf(stderr, "listing failed: %d rows, %d lines\n", rows, lines);
                return 1;
            }
            if (run >= 0) {
                listing.push_back(provider);
                ps.push_back(baseline);
            }
        }
        std::printf("remote listing of %d processes: provider %.1f ms, ssh ps %.1f ms (medians "
                    "of %d)\n",
                    rows, median(listing) * 1000, median(ps) * 1000, runs);
    }

    std::vector<double> terminate, pkill;
    for (int run = -1; run < runs; ++run) {
        double provider = 0;
        {
            NamespaceProcesses victims(server, name, n);
            if (!victims.isValid())
                return 1;
            int ended = 0;
            provider = secondsOf([&] { ended = providerTermination(name); });
            if (ended != n || victims.runningCount() != 0) {
                std::fprintf(stderr, "the provider ended %d of %d\n", ended, n);
                return 1;
            }
        }
        settle();
        double baseline = 0;
        {
            NamespaceProcesses victims(server, name, n);
            if (!victims.isValid())
                return 1;
            baseline = secondsOf([&] {
                ssh(server, {QStringLiteral("pkill"), QStringLiteral("-x"), name});
                while (victims.runningCount() > 0)
                    QThread::usleep(200);
            });
        }
        if (run >= 0) {
            terminate.push_back(provider);
            pkill.push_back(baseline);
        }
    }
    std::printf("remote termination of %d processes: provider %.1f ms, ssh pkill and wait %.1f "
                "ms (medians of %d)\n",
                n, median(terminate) * 1000, median(pkill) * 1000, runs);

    zarvik::bench::reportTarget("remote-list-vs-ssh-ps", median(listing) / median(ps), "<=", 1.2);
    zarvik::bench::reportTarget("remote-kill-vs-ssh-pkill", median(terminate) / median(pkill),
                                "<=", 2.0);
    setRemoteProvider(nullptr);
    settle();
    return 0;
}
