// Times the remote provider against plain ssh over the same sshd on loopback, with N extra
// processes of one name on the remote side (a PID namespace of its own): a full listing (bind,
// then the asynchronous enumeration with every property read, until OnCompleted) against
// `ssh HOST ps -e -o pid=,comm=,pri=,rss=`, and terminating the N processes (bind, the
// termination query and the batch) against `ssh HOST pkill -x NAME` followed by
// waiting until none is left. Prints medians and ratios.
//
// Then the main window itself: a second listing of the same computer on the session the window
// keeps (no new login) against a fresh `ssh HOST ps ...`, "Kill Process" (mode at once) on the
// N processes of a computer it has just listed, over that session, from the click until every
// one has ended, against `ssh HOST pkill -x NAME` and waiting, and the longest stretch without an
// event on the UI thread while the window binds a computer whose login takes 3 s (a stand-in
// ssh, given through the "SshCommand" words, that waits and then runs the real one).
//
// Usage: zarvik_bench_remote N [RUNS]

#include "common/bench_stats.h"
#include "common/heartbeat.h"
#include "common/window_rows.h"
#include "platform/management/remote/remote_provider.h"
#include "platform/management/service/provider.h"
#include "platform/toolkit/list_view.h"
#include "state/module1.h"
#include "support/ssh_server.h"
#include "ui/main/frm_prcs_info.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;
using zarvik::bench::Heartbeat;
using zarvik::bench::median;
using zarvik::bench::secondsOf;
using zarvik::bench::selectRowNamed;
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

// The seconds of the three steps of a termination.
struct TerminationSteps {
    double bind = 0;   // ssh, the login and the agent's ready line
    double query = 0;  // the listing the query reads
    double batch = 0;  // the termination of the objects found
};

// Bind, query and terminate the objects as one batch, as the termination flow does; the
// processes ended.
int providerTermination(const QString& name, TerminationSteps& steps) {
    SWbemServices services;
    steps.bind = secondsOf([&] {
        services = GetObject(QStringLiteral("winmgmts:{impersonationLevel=impersonate}!//") +
                             SshServer::hostAlias());
    });
    std::vector<SWbemObject> objects;
    steps.query = secondsOf([&] {
        SWbemObjectSet set = services.ExecQuery(
            QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(name));
        while (auto object = set.Next())
            objects.push_back(*object);
    });
    int ended = 0;
    steps.batch = secondsOf([&] {
        for (const TerminateOutcome& outcome : terminateAll(objects))
            ended += outcome.result == 0 ? 1 : 0;
    });
    return ended;
}

// A listing by the main window, from the "Get Processes" click to its completion.
double windowListing(frmPrcsInfo& window) {
    QEventLoop loop;
    const auto connection =
        QObject::connect(&window, &frmPrcsInfo::ListingCompleted, &loop, &QEventLoop::quit);
    const double seconds = secondsOf([&] {
        window.Command3_Click();
        loop.exec();
    });
    QObject::disconnect(connection);
    return seconds;
}

std::unique_ptr<frmPrcsInfo> remoteWindow() {
    auto window = std::make_unique<frmPrcsInfo>();
    window->Show();
    window->Timer2_Timer();
    window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(SshServer::hostAlias());
    return window;
}

// "Kill Process" on the rows of name, in a window that has just listed the computer: from the
// click until the flow has handed over to its refresh, when every process has ended (the batch
// waits for that). -1 when not every process ended or a box reported a failure.
double windowKill(frmPrcsInfo& window, const QString& name, const NamespaceProcesses& victims) {
    windowListing(window);
    if (!selectRowNamed(window, name))
        return -1;
    // A box would wait for an answer: it is closed, and the run counts as failed.
    bool boxed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                boxed = true;
                std::fprintf(stderr, "a box said: %s\n", qPrintable(box->text()));
                box->done(0);
            }
        }
    });
    closer.start(50);
    QEventLoop refreshed;
    const auto connection =
        QObject::connect(&window, &frmPrcsInfo::ListingCompleted, &refreshed, &QEventLoop::quit);
    const double seconds = secondsOf([&] { window.cmdKillProcess_Click(); });
    const int running = victims.runningCount();
    if (running > 0)
        std::fprintf(stderr, "%d still running after the click\n", running);
    refreshed.exec();
    QObject::disconnect(connection);
    return running == 0 && !boxed ? seconds : -1;
}

// Lets sessions that were let go close, so that each run logs in afresh.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// ssh HOST pkill -x NAME for n fresh processes of the name, and waiting until all have ended;
// -1 when the processes could not be started.
double pkillSeconds(const SshServer& server, const QString& name, int n) {
    NamespaceProcesses victims(server, name, n);
    if (!victims.isValid())
        return -1;
    return secondsOf([&] {
        ssh(server, {QStringLiteral("pkill"), QStringLiteral("-x"), name});
        while (victims.runningCount() > 0)
            QThread::usleep(200);
    });
}

// For every run after a warm-up: the seconds that end measures ending n fresh processes of
// the name (below 0: the run failed), then those of ssh pkill and waiting for as many. Both
// empty when a run failed.
std::pair<std::vector<double>, std::vector<double>>
againstPkill(const SshServer& server, const QString& name, int n, int runs,
             const std::function<double(const NamespaceProcesses&)>& end) {
    std::vector<double> ours, pkill;
    for (int run = -1; run < runs; ++run) {
        double seconds = 0;
        {
            NamespaceProcesses victims(server, name, n);
            if (!victims.isValid())
                return {};
            seconds = end(victims);
            if (seconds < 0)
                return {};
        }
        settle();
        const double baseline = pkillSeconds(server, name, n);
        if (baseline < 0)
            return {};
        if (run >= 0) {
            ours.push_back(seconds);
            pkill.push_back(baseline);
        }
    }
    return {ours, pkill};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    SshServer server;
    if (!server.isValid() || !server.hasNamespace()) {
        std::fprintf(stderr, "cannot run the remote side: %s\n",
                     qPrintable(server.isValid() ? server.namespaceError() : server.errorString()));
        return 1;
    }
    QString sshCommand = SshServer::sshCommandFor(server.sshConfig());
    setRemoteProvider(makeRemoteProvider([&sshCommand] { return sshCommand; }));
    const QString name =
        QStringLiteral("zrb%1").arg(QRandomGenerator::global()->bounded(100000, 999999));

    std::vector<double> listing, ps, relist, relistPs;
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

        // The window lists once, then again on the session it keeps.
        const auto window = remoteWindow();
        windowListing(*window);
        for (int run = 0; run < runs; ++run) {
            relist.push_back(windowListing(*window));
            relistPs.push_back(secondsOf([&] {
                ssh(server, {QStringLiteral("ps"), QStringLiteral("-e"), QStringLiteral("-o"),
                             QStringLiteral("pid=,comm=,pri=,rss=")});
            }));
        }
        const int listed =
            window->findChild<toolkit::ListView*>(QStringLiteral("ListView"))->Count();
        if (listed < n) {
            std::fprintf(stderr, "the window listed %d rows\n", listed);
            return 1;
        }
        std::printf("window relisting on the kept session: %.1f ms, fresh ssh ps %.1f ms "
                    "(medians of %d)\n",
                    median(relist) * 1000, median(relistPs) * 1000, runs);
    }
    settle();

    // A login that takes 3 s, bound by the window: the heartbeat must go on beating.
    sshCommand = QStringLiteral("/bin/sh -c 'sleep 3; exec ssh \"$@\"' slow-ssh -F '%1'")
                     .arg(server.sshConfig());
    std::vector<double> stalls;
    for (int run = 0; run < std::max(3, runs / 2); ++run) {
        const auto window = remoteWindow();
        Heartbeat heartbeat;
        heartbeat.start();
        const double bind = secondsOf([&] { window->Command3_Click(); });
        stalls.push_back(heartbeat.stopMs());
        if (bind < 3) {
            std::fprintf(stderr, "the slow login took only %.1f s\n", bind);
            return 1;
        }
        QEventLoop loop;
        QObject::connect(window.get(), &frmPrcsInfo::ListingCompleted, &loop, &QEventLoop::quit);
        loop.exec();
        settle();
    }
    std::printf("slow bind by the window: longest UI stall %.1f ms (median of %zu)\n",
                median(stalls), stalls.size());
    sshCommand = SshServer::sshCommandFor(server.sshConfig());

    std::vector<double> binds, queries, batches;
    const auto [terminate, pkill] =
        againstPkill(server, name, n, runs, [&](const NamespaceProcesses& victims) {
            int ended = 0;
            TerminationSteps steps;
            const double seconds = secondsOf([&] { ended = providerTermination(name, steps); });
            binds.push_back(steps.bind);
            queries.push_back(steps.query);
            batches.push_back(steps.batch);
            if (ended == n && victims.runningCount() == 0)
                return seconds;
            std::fprintf(stderr, "the provider ended %d of %d\n", ended, n);
            return -1.0;
        });
    if (terminate.empty())
        return 1;
    for (std::vector<double>* steps : {&binds, &queries, &batches})
        steps->erase(steps->begin());  // the warm-up's
    // The login alone, as ssh makes it for any command; and the floor of any kill over a fresh
    // login: `ssh HOST kill -TERM` with the PIDs known beforehand (no reading of the processes
    // at all), and waiting until none is left.
    std::vector<double> logins, floors;
    for (int run = 0; run < runs; ++run) {
        logins.push_back(secondsOf([&] { ssh(server, {QStringLiteral("true")}); }));
        NamespaceProcesses victims(server, name, n);
        if (!victims.isValid())
            return 1;
        QStringList kill{QStringLiteral("kill"), QStringLiteral("-TERM")};
        for (qint64 pid : victims.namespacePids())
            kill << QString::number(pid);
        floors.push_back(secondsOf([&] {
            ssh(server, kill);
            while (victims.runningCount() > 0)
                QThread::usleep(200);
        }));
    }
    std::printf(
        "remote termination of %d processes: provider %.1f ms (bind %.1f, query %.1f, "
        "batch %.1f), ssh pkill and wait %.1f ms, ssh true %.1f ms, ssh kill of the known PIDs "
        "and wait %.1f ms (medians of %d)\n",
        n, median(terminate) * 1000, median(binds) * 1000, median(queries) * 1000,
        median(batches) * 1000, median(pkill) * 1000, median(logins) * 1000, median(floors) * 1000,
        runs);

    // The main window after "Get Processes": "Kill Process" over the session it keeps, against
    // ssh and pkill, which log in for the one command.
    Module1::KillMode = QString();  // at once
    const auto [inWindow, inWindowPkill] =
        againstPkill(server, name, n, runs, [&](const NamespaceProcesses& victims) {
            const auto window = remoteWindow();
            const double seconds = windowKill(*window, name, victims);
            if (seconds < 0)
                std::fprintf(stderr, "the window did not end all %d processes\n", n);
            return seconds;
        });
    if (inWindow.empty())
        return 1;
    std::printf("window termination of %d processes on the kept session: %.1f ms, ssh pkill and "
                "wait %.1f ms (medians of %d)\n",
                n, median(inWindow) * 1000, median(inWindowPkill) * 1000, runs);

    zarvik::bench::reportTarget("remote-list-vs-ssh-ps", median(listing) / median(ps), "<=", 1.2);
    zarvik::bench::reportTarget("remote-kill-vs-ssh-pkill", median(terminate) / median(pkill),
                                "<=", 1.0);
    // What is not the login, on either side: the floor that the login leaves to the ratio.
    zarvik::bench::reportInfo("remote-kill-beyond-login-ms",
                              (median(terminate) - median(logins)) * 1000, "ms");
    zarvik::bench::reportInfo("ssh-pkill-beyond-login-ms", (median(pkill) - median(logins)) * 1000,
                              "ms");
    zarvik::bench::reportInfo("remote-kill-floor-vs-ssh-pkill", median(floors) / median(pkill),
                              "x");
    zarvik::bench::reportTarget("remote-kill-in-window-vs-ssh-pkill",
                                median(inWindow) / median(inWindowPkill), "<=", 0.35);
    zarvik::bench::reportTarget("remote-relist-vs-ssh-ps", median(relist) / median(relistPs),
                                "<=", 0.3);
    zarvik::bench::reportTarget("remote-bind-longest-stall-ms", median(stalls), "<=", 50);
    setRemoteProvider(nullptr);
    settle();
    return 0;
}
