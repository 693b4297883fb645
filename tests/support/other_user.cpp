/*
 * Builds a temporary folder that other users can enter and fills it with copies of what they need.
 * The constructor opens the folder and checks the way to it, and reachable() relies on copy() for
 * the suppression files. All failures share one error text, so a failed copy or private folder
 * also makes isValid() false from then on.
 */
#include "support/other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvik::test {
namespace {

// Mode 0755: everyone may read and run, only the owner may write.
constexpr QFile::Permissions everyoneMayRun = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther;

// The first folder on the way to path that other users may not pass through, or empty.
QString closedFolderOnTheWay(const QString& path) {
    // Entering a folder takes the execute permission on each folder above it as well, so the walk
    // starts at path itself and climbs to the root. The closed folder nearest to path is the one
    // reported.
    for (QDir folder(path);; folder.cdUp()) {
        if (!QFileInfo(folder.path()).permission(QFile::ExeOther))
            return folder.path();
        if (folder.isRoot())
            return {};
    }
}

}  // namespace

OtherUserFolder::OtherUserFolder() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot make a temporary folder: ") + dir_.errorString();
        return;
    }
    // QTemporaryDir makes its folder for the owner alone. It has to be opened before the check
    // below, which begins with this very folder.
    if (!QFile::setPermissions(dir_.path(), everyoneMayRun)) {
        error_ = QStringLiteral("cannot open %1 to other users").arg(dir_.path());
        return;
    }
    if (const QString closed = closedFolderOnTheWay(dir_.path()); !closed.isEmpty())
        error_ = QStringLiteral("other users cannot enter the temporary folder %1 (TMPDIR): %2 "
                                "is closed to them")
                     .arg(QDir::tempPath(), closed);
}

QString OtherUserFolder::copy(const QString& file) {
    // Links are resolved, so two links to one file share a copy. The result is empty for a file
    // that does not exist, which is refused below.
    const QString source = QFileInfo(file).canonicalFilePath();
    if (const auto known = copies_.constFind(source); known != copies_.cend())
        return *known;
    // The number keeps files of the same name from different folders apart, such as 0-a.supp and
    // 1-a.supp.
    const QString target =
        dir_.filePath(QStringLiteral("%1-%2").arg(copies_.size()).arg(QFileInfo(file).fileName()));
    if (source.isEmpty() || !QFile::copy(source, target) ||
        !QFile::setPermissions(target, everyoneMayRun)) {
        error_ = QStringLiteral("cannot copy %1 to %2").arg(file, dir_.path());
        return {};
    }
    copies_.insert(source, target);
    return target;
}

QString OtherUserFolder::privateFolder(const QString& name, uint uid) {
    const QString path = dir_.filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    // Giving the folder to another user normally takes root. A name that already exists fails in
    // mkdir.
    if (::mkdir(encoded.constData(), 0700) != 0 || ::chown(encoded.constData(), uid, uid) != 0) {
        error_ = QStringLiteral("cannot make %1 for user %2: %3")
                     .arg(path)
                     .arg(uid)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return path;
}

std::optional<QProcessEnvironment> OtherUserFolder::reachable(QProcessEnvironment environment) {
    for (const QString& name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"),
                                QStringLiteral("UBSAN_OPTIONS")}) {
        if (!environment.contains(name))
            continue;
        // In "a=1:suppressions=/x/l.supp" only the path after the equals sign is replaced; the
        // other options keep their text and order.
        QStringList options = environment.value(name).split(u':');
        for (QString& option : options) {
            static const QString key = QStringLiteral("suppressions=");
            if (!option.startsWith(key))
                continue;
            const QString copied = copy(option.mid(key.size()));
            if (copied.isEmpty())
                return std::nullopt;
            option = key + copied;
        }
        environment.insert(name, options.join(u':'));
    }
    return environment;
}

}  // namespace zarvik::test
