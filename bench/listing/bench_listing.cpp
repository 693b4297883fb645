// Times the main window's listing (from the "Get Processes" handler to the end of
// sink_OnCompleted, rows in the view, sorting on) against the provider's own asynchronous
// enumeration of the same processes in the same run, with N extra processes. Also measures the
// longest stretch in which the UI thread handled no event during the listing, and the heap
// memory each row holds. Prints medians; at 5,000 extra processes also the longest stall during
// "Kill Process".
//
// Usage: zarvik_bench_listing N [RUNS]

#include "common/bench_stats.h"
#include "common/heartbeat.h"
#include "common/window_rows.h"
#include "platform/management/service/wbem.h"
#include "platform/toolkit/list_view.h"
#include "support/child_process.h"
#include "ui/main/frm_prcs_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace zarvik::wmi;
using namespace zarvik;
using namespace zarvik::ui;

using zarvik::bench::Heartbeat;
using zarvik::bench::median;
using zarvik::bench::selectRowNamed;
using zarvik::test::ChildProcesses;

namespace {

struct Enumeration {
    double ms = 0;
    int objects = 0;
};

// The provider alone: the same asynchronous enumeration, into a sink that only counts.
Enumeration enumerate(const QString& computer) {
    SWbemServices services = GetObject(QStringLiteral("winmgmts://") + computer);
    SWbemSink sink;
    QEventLoop loop;
    Enumeration result;
    QObject::connect(&sink, &SWbemSink::OnObjectReady,
                     [&](const SWbemObject&) { ++result.objects; });
    QObject::connect(&sink, &SWbemSink::OnCompleted, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    services.InstancesOfAsync(sink, QStringLiteral("Win32_process"));
    loop.exec();
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    return result;
}

struct Listing {
    double ms = 0;
    double stallMs = 0;
    int beats = 0;
    int rows = 0;
    double bytesPerRow = 0;
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

Listing list(frmPrcsInfo& window, Heartbeat& heartbeat) {
    auto* view = window.findChild<toolkit::ListView*>(QStringLiteral("ListView"));
    QEventLoop loop;
    const auto connection =
        QObject::connect(&window, &frmPrcsInfo::ListingCompleted, &loop, &QEventLoop::quit);
    Listing result;
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    window.Command3_Click();
    loop.exec();
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    result.stallMs = heartbeat.stopMs();
    result.beats = heartbeat.beats();
    QObject::disconnect(connection);
    result.rows = view->Count();

    // What the rows hold: the heap with them, laid out and painted, against the heap once the
    // list is cleared and laid out again.
    QApplication::processEvents();
    const std::size_t withRows = heapInUse();
    view->Clear();
    QApplication::processEvents();
    const std::size_t withoutRows = heapInUse();
    result.bytesPerRow =
        result.rows ? double(qint64(withRows) - qint64(withoutRows)) / result.rows : 0;
    return result;
}

// "Kill Process" on count processes that ignore SIGTERM, so that the batch waits its whole
// grace: the longest stretch without an event on the UI thread from the click until the flow
// has handed over to the refresh. -1 when not every process ended.
double killStallMs(frmPrcsInfo& window, Heartbeat& heartbeat, int count) {
    zarvik::test::ChildOptions stubborn;
    stubborn.ignoreSigterm = true;
    const QString name = zarvik::test::uniqueName(QStringLiteral("zk-stall-"), 15);
    ChildProcesses children(name, count, stubborn);
    if (!children.isValid())
        return -1;
    QEventLoop loop;
    auto connection =
        QObject::connect(&window, &frmPrcsInfo::ListingCompleted, &loop, &QEventLoop::quit);
    window.Command3_Click();
    loop.exec();
    if (!selectRowNamed(window, name))
        return -1;
    heartbeat.start();
    window.cmdKillProcess_Click();
    const double stall = heartbeat.stopMs();
    loop.exec();  // the refresh
    QObject::disconnect(connection);
    return children.runningCount() == 0 ? stall : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int extra = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    ChildProcesses children(zarvik::test::uniqueName(QStringLiteral("zk-bench-"), 15), extra);
    if (!children.isValid()) {
        std::fprintf(stderr, "cannot start %d children: %s\n", extra,
                     qPrintable(children.errorString()));
        return 1;
    }

    const QString computer = QHostInfo::localHostName();
    frmPrcsInfo window;
    window.Show();
    window.Timer2_Timer();
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(computer);
    // A click on the "Name" heading turns sorting on.
    window.ListView_ColumnClick(1);
    Heartbeat heartbeat;

    // One of each first, so that caches and the pool's threads are warm.
    enumerate(computer);
    list(window, heartbeat);

    std::vector<double> ratios, stalls, bytes, listingMs, enumerationMs, beats;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        // Alternating the order keeps either from always running on a warmer machine.
        Enumeration enumeration;
        Listing listing;
        if (run % 2 == 0) {
            enumeration = enumerate(computer);
            listing = list(window, heartbeat);
        } else {
            listing = list(window, heartbeat);
            enumeration = enumerate(computer);
        }
        ratios.push_back(listing.ms / enumeration.ms);
        stalls.push_back(listing.stallMs);
        bytes.push_back(listing.bytesPerRow);
        listingMs.push_back(listing.ms);
        enumerationMs.push_back(enumeration.ms);
        beats.push_back(listing.beats);
        rows = listing.rows;
    }
    std::printf("listing: %d rows (%d extra processes), %d runs; listing %.1f ms, provider's "
                "enumeration %.1f ms, %.0f heartbeats during the listing (medians)\n",
                rows, extra, runs, median(listingMs), median(enumerationMs), median(beats));
    // The window's figures at 5,000 extra processes keep their plain names; at other sizes the
    // size is part of the name, and only the stall is held to a goal (at 20,000).
    const bool established = extra == 5000;
    const auto named = [&](const char* name) {
        return established ? std::string(name) : name + ("-n" + std::to_string(extra));
    };
    const auto figure = [&](const char* name, double value, const char* op, double goal,
                            bool target, const char* unit) {
        if (target)
            zarvik::bench::reportTarget(named(name), value, op, goal);
        else
            zarvik::bench::reportInfo(named(name), value, unit);
    };
    figure("listing-vs-enumeration", median(ratios), "<=", 2, established, "x");
    figure("listing-longest-stall-ms", median(stalls), "<=", 50, established || extra == 20000,
           "ms");
    figure("listing-bytes-per-row", median(bytes), "<", 1024, established, "bytes");
    if (!established)
        return 0;

    // The extra processes are not needed for the kill; their rows would only slow the
    // refreshes.
    children.killAll();
    std::vector<double> killStalls;
    for (int run = 0; run < 3; ++run) {
        const double stall = killStallMs(window, heartbeat, 200);
        if (stall < 0) {
            std::fprintf(stderr, "Kill Process did not end all 200 processes\n");
            return 1;
        }
        killStalls.push_back(stall);
    }
    std::printf("kill: 200 processes that ignore SIGTERM, 3 runs; longest stall %.1f ms "
                "(median)\n",
                median(killStalls));
    zarvik::bench::reportTarget("kill-longest-stall-ms", median(killStalls), "<=", 50);
    return 0;
}
