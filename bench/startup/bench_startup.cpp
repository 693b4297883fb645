// Times the start of the program, from its exec until its main window is mapped on a virtual
// display (Xvfb), and its resident memory (VmRSS) two seconds after the start, against a Qt
// Widgets program that shows the same kinds of controls in a window of the same size, and (for
// orientation) one that shows an empty window. Runs rotate among the three; prints medians and
// ratios.
//
// Usage: zarvik_bench_startup [RUNS]

#include "common/bench_stats.h"
#include "platform/toolkit/application.h"
#include "support/virtual_display.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

using zarvik::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

struct Start {
    double mappedMs = -1;  // -1: no window was mapped in time
    double residentKib = -1;
    int width = 0;
    int height = 0;
};

// Resident memory in KiB, from /proc/PID/status.
double residentKib(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble();
    }
    return -1;
}

class Display {
public:
    explicit Display(const QString& name) {
        connection_ = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Every window mapped as a child of the root (there is no window manager) is reported.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        valid_ = true;
    }
    ~Display() { xcb_disconnect(connection_); }
    bool isValid() const { return valid_; }

    // The first window mapped before deadline, with its size; none: false.
    bool awaitMap(Clock::time_point deadline, int& width, int& height) {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (!mapped)
                    continue;
                xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                    connection_, xcb_get_geometry(connection_, window), nullptr);
                if (geometry) {
                    width = geometry->width;
                    height = geometry->height;
                    std::free(geometry);
                }
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&entry, 1, int(std::max<qint64>(left.count(), 0)));
        }
        return false;
    }

    // Drops what is left of earlier runs.
    void drain() {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

private:
    // A round trip: every event the server sent before it has arrived.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool valid_ = false;
};

// config: the settings folder, the same for every start after the first, as for a user.
Start run(Display& display, const QString& displayName, const QTemporaryDir& config,
          const std::vector<std::string>& command) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + displayName.toStdString());
    environment.push_back("XDG_CONFIG_HOME=" + config.path().toStdString());
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    display.drain();
    Start start;
    pid_t pid = 0;
    const auto began = Clock::now();
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return start;
    if (display.awaitMap(began + std::chrono::seconds(20), start.width, start.height))
        start.mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    std::this_thread::sleep_until(began + std::chrono::seconds(2));
    start.residentKib = residentKib(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return start;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own rule for the session bus, here for all three: without it a Qt program
    // would start a bus of its own, which the program never does, and the baselines would pay
    // for what it does not.
    zarvik::toolkit::keepSessionBusFromAutolaunching();
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    zarvik::test::VirtualDisplay server;
    if (!server.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    Display display(server.name());
    if (!display.isValid()) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(server.name()));
        return 1;
    }
    // The first start of each warms the caches, writes the settings and tells the size of the
    // main window.
    const QTemporaryDir config;
    const Start first = run(display, server.name(), config, {ZARVIK_PROGRAM});
    if (first.mappedMs < 0) {
        std::fprintf(stderr, "the program mapped no window\n");
        return 1;
    }
    const std::string width = std::to_string(first.width);
    const std::string height = std::to_string(first.height);
    const std::vector<std::vector<std::string>> commands = {
        {ZARVIK_PROGRAM},
        {ZARVIK_SAME_CONTROLS_QT, width, height},
        {ZARVIK_MINIMAL_QT, width, height}};
    for (std::size_t c = 1; c < commands.size(); ++c)
        run(display, server.name(), config, commands[c]);
    std::vector<std::vector<double>> ms(commands.size()), kib(commands.size());
    for (int i = 0; i < runs; ++i) {
        // Rotating the order keeps none from always running on a warmer machine.
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const std::size_t c = (std::size_t(i) + k) % commands.size();
            const Start start = run(display, server.name(), config, commands[c]);
            if (start.mappedMs < 0 || start.residentKib < 0) {
                std::fprintf(stderr, "a start mapped no window\n");
                return 1;
            }
            ms[c].push_back(start.mappedMs);
            kib[c].push_back(start.residentKib);
        }
    }
    std::printf("start-up on Xvfb, window %dx%d, %d runs, medians (mapped, resident after 2 s): "
                "zarvik %.1f ms %.1f MiB, same controls Qt %.1f ms %.1f MiB, empty window Qt "
                "%.1f ms %.1f MiB\n",
                first.width, first.height, runs, median(ms[0]), median(kib[0]) / 1024,
                median(ms[1]), median(kib[1]) / 1024, median(ms[2]), median(kib[2]) / 1024);
    zarvik::bench::reportTarget("startup-vs-same-controls-qt", median(ms[0]) / median(ms[1]),
                                "<=", 1.15);
    zarvik::bench::reportTarget("idle-rss-vs-same-controls-qt", median(kib[0]) / median(kib[1]),
                                "<=", 1.15);
    zarvik::bench::reportInfo("startup-vs-empty-window-qt", median(ms[0]) / median(ms[2]), "x");
    zarvik::bench::reportInfo("idle-rss-vs-empty-window-qt", median(kib[0]) / median(kib[2]), "x");
    return 0;
}
