#include "platform/toolkit/running_copy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

// The socket is a plain Unix stream socket rather than a QLocalSocket: Qt Network, with the
// Kerberos and proxy libraries it loads, would add milliseconds to every start for one request.

namespace zarvik::toolkit {
namespace {

constexpr int answerSeconds = 5;
const QByteArray bringToFrontRequest = "front\n";
const QByteArray doneAnswer = "done\n";

// The address of the socket at path; false when the path does not fit in one.
bool addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

// A file descriptor, closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// One later start's connection: its request is answered once, then the connection is closed.
class Caller : public QObject {
public:
    Caller(int fd, const std::function<void()>& bringToFront, QObject* parent)
        : QObject(parent), fd_(fd), readable_(fd, QSocketNotifier::Read) {
        connect(&readable_, &QSocketNotifier::activated, this, [this, bringToFront] {
            char bytes[256];
            const ssize_t n = ::recv(fd_.get(), bytes, sizeof bytes, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n > 0 && !QByteArray::fromRawData(bytes, n).contains('\n'))
                return;
            readable_.setEnabled(false);
            if (n > 0) {
                bringToFront();
                sendAll(fd_.get(), doneAnswer);
            }
            deleteLater();
        });
    }

private:
    Descriptor fd_;
    QSocketNotifier readable_;
};

// Accepts the later starts' connections for as long as the program runs; the socket's file goes
// with it.
class Listener : public QObject {
public:
    Listener(int fd, QByteArray path, std::function<void()> bringToFront, QObject* parent)
        : QObject(parent), fd_(fd), path_(std::move(path)), bringToFront_(std::move(bringToFront)),
          acceptable_(fd, QSocketNotifier::Read) {
        connect(&acceptable_, &QSocketNotifier::activated, this, [this] {
            for (;;) {
                const int caller =
                    ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (caller < 0 && errno == EINTR)
                    continue;
                if (caller < 0)
                    return;
                new Caller(caller, bringToFront_, this);
            }
        });
    }
    ~Listener() override { ::unlink(path_.constData()); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    Descriptor fd_;
    QByteArray path_;
    std::function<void()> bringToFront_;
    QSocketNotifier acceptable_;
};

// A listening socket at the address that only this user can connect to; none: -1, and error
// tells why.
int listenAt(const sockaddr_un& address, int& error) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The file that bind makes takes the socket's mode: the user's alone, whatever the umask.
    if (fd.get() < 0 || ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
        error = errno;
        return -1;
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        return -1;
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        error = errno;
        ::unlink(address.sun_path);
        return -1;
    }
    return fd.release();
}

}  // namespace

QString runningCopySocketPath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QFileInfo folder(runtime);
    if (runtime.isEmpty() || !folder.isDir() || folder.ownerId() != ::geteuid())
        return {};
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY"))
        display = qgetenv("DISPLAY");
    const QByteArray hash =
        QCryptographicHash::hash(display, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtime).filePath(QStringLiteral("zarvik-") + QString::fromLatin1(hash));
}

bool handOverToRunningCopy() {
    sockaddr_un address;
    if (!addressOf(runningCopySocketPath(), address))
        return false;
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    // Each step waits at most this long for a copy that does not answer (connect included,
    // when its queue of connections is full).
    const timeval bound = {answerSeconds, 0};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0 ||
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0)
        return false;
    int connected = -1;
    do {
        connected =
            ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0 || !sendAll(fd.get(), bringToFrontRequest))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        char bytes[64];
        const ssize_t n = ::recv(fd.get(), bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(bytes, n);
    }
    return answer == doneAnswer;
}

void answerLaterStarts(std::function<void()> bringToFront) {
    sockaddr_un address;
    if (!addressOf(runningCopySocketPath(), address))
        return;
    int error = 0;
    int fd = listenAt(address, error);
    // A socket left by a copy that ended without removing it answers nobody.
    if (fd < 0 && error == EADDRINUSE) {
        ::unlink(address.sun_path);
        fd = listenAt(address, error);
    }
    if (fd < 0)
        return;
    new Listener(fd, QByteArray(address.sun_path), std::move(bringToFront),
                 QCoreApplication::instance());
}

}  // namespace zarvik::toolkit
