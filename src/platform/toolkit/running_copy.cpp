#include "platform/toolkit/running_copy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace zarvik::toolkit {
namespace {

constexpr int answerMsecs = 5000;
const QByteArray bringToFrontRequest = "front\n";
const QByteArray doneAnswer = "done\n";

// The socket of this user's copy on this display; empty without a private runtime folder
// (then every start opens a window of its own, as before).
QString socketPath() {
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

}  // namespace

bool handOverToRunningCopy() {
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerMsecs))
        return false;
    socket.write(bringToFrontRequest);
    if (!socket.waitForBytesWritten(answerMsecs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(answerMsecs))
        answer += socket.readAll();
    return answer == doneAnswer;
}

void answerLaterStarts(std::function<void()> bringToFront) {
    const QString path = socketPath();
    if (path.isEmpty())
        return;
    auto* listening = new QLocalServer(QCoreApplication::instance());
    listening->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that ended without removing it answers nobody.
    if (!listening->listen(path)) {
        QLocalServer::removeServer(path);
        if (!listening->listen(path)) {
            delete listening;
            return;
        }
    }
    QObject::connect(listening, &QLocalServer::newConnection, listening,
                     [listening, bringToFront = std::move(bringToFront)] {
                         while (QLocalSocket* socket = listening->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                              &QObject::deleteLater);
                             QObject::connect(socket, &QLocalSocket::readyRead, socket,
                                              [socket, bringToFront] {
                                                  if (!socket->readAll().contains('\n'))
                                                      return;
                                                  bringToFront();
                                                  socket->write(doneAnswer);
                                                  socket->disconnectFromServer();
                                              });
                         }
                     });
}

}  // namespace zarvik::toolkit
