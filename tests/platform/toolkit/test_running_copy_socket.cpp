// The socket through which a later start hands over to the copy that runs: a start that finds
// no copy answering goes on by itself, also where a copy that ended left its socket behind; the
// copy that answers takes such a socket over, lets only its user connect, and brings its window
// to the front once for each later start, which is then told to end. Each case has a display
// name of its own, and so a socket of its own, in a runtime folder of the test's own.
#include "platform/toolkit/running_copy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zarvik::toolkit;

namespace {

// A socket file at path that nobody listens on, as a copy leaves it when it is killed.
bool leaveSocketBehind(const QString& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Each case once with no socket file and once with one left behind.
void socketLeftBehindOrNot() {
    QTest::addColumn<bool>("socketLeftBehind");
    QTest::newRow("no socket") << false;
    QTest::newRow("socket left behind") << true;
}

}  // namespace

class TestRunningCopySocket : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        qunsetenv("WAYLAND_DISPLAY");
    }

    void init() {
        qputenv("DISPLAY", ":" + QByteArray::number(++display_));
        QVERIFY(!runningCopySocketPath().isEmpty());
    }

    void startWithoutRunningCopy_data() { socketLeftBehindOrNot(); }

    void startWithoutRunningCopy() {
        QFETCH(bool, socketLeftBehind);
        if (socketLeftBehind)
            QVERIFY(leaveSocketBehind(runningCopySocketPath()));
        QVERIFY(!handOverToRunningCopy());
    }

    void laterStartsHandOver_data() { socketLeftBehindOrNot(); }

    // The later starts ask from a thread of their own, as another process would, while this
    // thread runs the events that answer them.
    void laterStartsHandOver() {
        QFETCH(bool, socketLeftBehind);
        const QString path = runningCopySocketPath();
        if (socketLeftBehind)
            QVERIFY(leaveSocketBehind(path));
        const auto broughtToFront = std::make_shared<int>(0);
        answerLaterStarts([broughtToFront] { ++*broughtToFront; });
        const QFileInfo socket(path);
        QVERIFY(socket.exists());
        QCOMPARE(int(socket.permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)),
                 0);
        for (int start = 1; start <= 2; ++start) {
            std::future<bool> handedOver = std::async(std::launch::async, handOverToRunningCopy);
            QVERIFY(QTest::qWaitFor(
                [&handedOver] {
                    return handedOver.wait_for(std::chrono::seconds(0)) ==
                           std::future_status::ready;
                },
                20000));
            QVERIFY(handedOver.get());
            QCOMPARE(*broughtToFront, start);
        }
    }

private:
    QTemporaryDir runtime_;
    int display_ = 0;
};

QTEST_GUILESS_MAIN(TestRunningCopySocket)
#include "test_running_copy_socket.moc"
