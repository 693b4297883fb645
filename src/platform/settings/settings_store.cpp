#include "platform/settings/settings_store.h"

#include "platform/settings/ini_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSettings>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zarvik::settings {
namespace {

// What this run keeps of one file beyond what is on disk.
struct FileState {
    // Values saved in this run whose write failed: later reads still see them, and the next
    // save that succeeds writes them too.
    QHash<QString, QString> unsaved;
};

std::map<QString, FileState>& fileStates() {
    static std::map<QString, FileState> states;
    return states;
}

// The verdict on a file's content, valid while the file keeps the size and time it had.
struct Verdict {
    qint64 size = 0;
    QDateTime modified;
    bool damaged = false;
};

// Not cleared by resetStoreCache: QSettings keeps its parse of a file that has not changed
// (same size and time) for the life of the process and reports no error for it a second time,
// so the verdict has to live as long.
QHash<QString, Verdict>& verdicts() {
    static QHash<QString, Verdict> known;
    return known;
}

QString configHome() {
    // Relative paths in XDG_CONFIG_HOME are invalid and ignored, so the store does not move
    // with the working directory.
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
}

bool canBeRead(const QString& path) {
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}

// Whether what lies at path is a settings file that cannot be read or parsed. Only a parse
// error counts: an error from retrying an earlier failed write is not the file's fault.
bool isDamaged(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        verdicts().remove(path);
        return false;
    }
    if (!canBeRead(path))
        return true;
    const QDateTime modified = info.lastModified();
    const auto known = verdicts().constFind(path);
    if (known != verdicts().cend() && known->size == info.size() && known->modified == modified)
        return known->damaged;
    // The format's reader sees the whole file: the status is known as soon as the object exists.
    QSettings parser(path, settingsFormat());
    const bool damaged = parser.status() == QSettings::FormatError;
    verdicts().insert(path, Verdict{info.size(), modified, damaged});
    return damaged;
}

struct SetAsideReports {
    std::function<void(const SetAsideFile&)> listener;
    QList<SetAsideFile> waiting;  // moved while no one listened
};

SetAsideReports& setAsideReports() {
    static SetAsideReports reports;
    return reports;
}

void reportSetAside(const SetAsideFile& file) {
    SetAsideReports& reports = setAsideReports();
    if (reports.listener)
        reports.listener(file);
    else
        reports.waiting << file;
}

// Moves a damaged file (or whatever stands in its place) aside under a free name, so that
// QSettings, which keeps nothing of a file its reader rejects and would replace it with only the
// new keys, starts a new one instead.
bool moveAside(const QString& path) {
    const QString base = path + QLatin1String(unreadableSuffix);
    for (int n = 0; n < 1000; ++n) {
        const QString target = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (!QDir().rename(path, target))
            return false;
        verdicts().remove(path);
        reportSetAside({path, target});
        return true;
    }
    return false;
}

// Where the settings really are: the file itself, or the file its symbolic link points to
// (through any number of links), so that a rewrite replaces that file and the link stays. A link
// whose target does not exist is not followed: writing would create a file wherever it points.
struct Target {
    QString path;
    bool dangling = false;
};

Target resolve(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return {path, false};
    const QString target = info.canonicalFilePath();
    return {target, target.isEmpty()};
}

void reportDanglingOnce(const QString& path) {
    static QSet<QString> reported;
    if (reported.contains(path))
        return;
    reported.insert(path);
    const QByteArray message =
        "zarvik: the settings file " + QFile::encodeName(path) +
        " is a symbolic link to a file that does not exist; it is not followed, and the settings "
        "of this run are kept in memory only\n";
    std::fwrite(message.constData(), 1, std::size_t(message.size()), stderr);
}

// A rewrite puts a new file in place of the old one. It gets the old one's owner, group and
// (unless the old one was kept aside, unreadable as it was) permissions back, so that a save
// made as root leaves another user's file that user's. Through a descriptor that does not follow
// links, so that only the regular file just written is changed.
void restoreOwnerAndMode(const QString& path, const struct stat& before, bool keepMode) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat now = {};
    if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode)) {
        // Only root can give a file to another user; for anyone else the owner is theirs anyway.
        if ((now.st_uid != before.st_uid || now.st_gid != before.st_gid) &&
            ::fchown(fd, before.st_uid, before.st_gid) != 0) {
        }
        if (keepMode && (now.st_mode & 07777) != (before.st_mode & 07777) &&
            ::fchmod(fd, before.st_mode & 07777) != 0) {
        }
    }
    ::close(fd);
}

QString addressOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

}  // namespace

QString settingsFilePath(const QString& appName) {
    return configHome() + QLatin1Char('/') + appName + QStringLiteral("/settings.ini");
}

void setSetAsideListener(std::function<void(const SetAsideFile&)> listener) {
    SetAsideReports& reports = setAsideReports();
    reports.listener = std::move(listener);
    if (!reports.listener)
        return;
    const QList<SetAsideFile> waiting = std::exchange(reports.waiting, {});
    for (const SetAsideFile& file : waiting)
        reports.listener(file);
}

void resetStoreCache() {
    fileStates().clear();
}

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
    const QString path = settingsFilePath(appName);
    const QString address = addressOf(section, key);
    const FileState& state = fileStates()[path];
    const auto unsaved = state.unsaved.constFind(address);
    if (unsaved != state.unsaved.cend())
        return *unsaved;
    const Target target = resolve(path);
    // A damaged file gives the default, in this run and later ones.
    if (target.dangling || isDamaged(target.path))
        return defaultValue;
    const QVariant value = QSettings(target.path, settingsFormat()).value(address);
    return value.isValid() ? value.toString() : defaultValue;
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value) {
    const QString path = settingsFilePath(appName);
    FileState& state = fileStates()[path];
    state.unsaved.insert(addressOf(section, key), value);
    const Target target = resolve(path);
    if (target.dangling) {
        reportDanglingOnce(path);
        return false;
    }
    struct stat before = {};
    const bool existed =
        ::stat(QFile::encodeName(target.path).constData(), &before) == 0 && S_ISREG(before.st_mode);
    const bool damaged = isDamaged(target.path);
    if (damaged && !moveAside(target.path))
        return false;
    // A new object per save: QSettings keeps the first error it met for the object's life, so
    // only a fresh one tells whether this write reached the disk. Its write goes to a temporary
    // file renamed over the old one, under a lock file.
    QSettings settings(target.path, settingsFormat());
    for (auto it = state.unsaved.cbegin(); it != state.unsaved.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    if (existed)
        restoreOwnerAndMode(target.path, before, !damaged);
    state.unsaved.clear();
    return true;
}

}  // namespace zarvik::settings
