#include "platform/settings/settings_store.h"

#include "platform/settings/ini_format.h"
#include "platform/settings/settings_place.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zarvik::settings {
namespace {

using Address = std::pair<QString, QString>;  // section, key

// What this run keeps of one file beyond what is on disk.
struct FileState {
    // Values saved in this run whose write failed: later reads still see them, and the next
    // save that succeeds writes them too.
    std::map<Address, QString> unsaved;
};

std::map<QString, FileState>& fileStates() {
    static std::map<QString, FileState> states;
    return states;
}

// What a file held, valid while the file is the same one with the same size and times.
struct Parsed {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    std::optional<SettingsContent> content;  // nothing: the file cannot be read or parsed

    bool describes(const struct stat& info) const {
        return device == info.st_dev && inode == info.st_ino && size == info.st_size &&
               modified.tv_sec == info.st_mtim.tv_sec && modified.tv_nsec == info.st_mtim.tv_nsec &&
               changed.tv_sec == info.st_ctim.tv_sec && changed.tv_nsec == info.st_ctim.tv_nsec;
    }
};

Parsed parsedFrom(const struct stat& info, std::optional<SettingsContent> content) {
    return Parsed{info.st_dev,  info.st_ino,  info.st_size,
                  info.st_mtim, info.st_ctim, std::move(content)};
}

// By settings path: the last content read or written.
std::map<QString, Parsed>& parsedFiles() {
    static std::map<QString, Parsed> parsed;
    return parsed;
}

QString configHome() {
    // Relative paths in XDG_CONFIG_HOME are invalid and ignored, so the store does not move
    // with the working directory.
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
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

QByteArray refusalText(const Place& place) {
    switch (place.refusal) {
    case Refusal::Dangling:
        return "is a symbolic link to a file that does not exist";
    case Refusal::Loop:
        return "is a symbolic link that leads back to itself (a loop)";
    case Refusal::NotRegular:
        return "is a symbolic link to something that is not a regular file (a device, FIFO, "
               "folder or socket)";
    case Refusal::OtherUsersLink:
        return "is reached through a symbolic link that root does not follow: " +
               place.refusalDetail.toLocal8Bit();
    case Refusal::None:
    case Refusal::Unreachable:
        break;
    }
    return {};
}

// A file that is not used is told once on standard error (the run goes on with its settings in
// memory); a folder that cannot be reached or made is as a store that cannot be written.
void reportRefusalOnce(const Place& place) {
    static QSet<QString> reported;
    const QByteArray why = refusalText(place);
    const QString key = place.path + QChar(0) + QString::number(int(place.refusal));
    if (why.isEmpty() || reported.contains(key))
        return;
    reported.insert(key);
    const QByteArray message = "zarvik: the settings file " + QFile::encodeName(place.path) + ' ' +
                               why +
                               "; it is not followed, and the settings of this run are kept in "
                               "memory only\n";
    std::fwrite(message.constData(), 1, std::size_t(message.size()), stderr);
}

// Reads the whole file; nothing when it cannot be read or is beyond the bound.
std::optional<QByteArray> contentOf(const Place& place) {
    if (place.info.st_size > maxSettingsFileBytes)
        return std::nullopt;
    const Descriptor file = openForReading(place);
    if (!file.isValid())
        return std::nullopt;
    QByteArray data(qsizetype(place.info.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == data.size()) {
            // The file grew after it was measured.
            if (data.size() > maxSettingsFileBytes)
                return std::nullopt;
            data.resize(qMin<qsizetype>(data.size() * 2, maxSettingsFileBytes + 1));
        }
        const ssize_t got = ::read(file.get(), data.data() + have, std::size_t(data.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        have += got;
    }
    data.truncate(have);
    return data;
}

// The content of the file at place (empty when there is none); nothing when what stands there
// cannot be read or parsed. Read again only when the file changed.
std::optional<SettingsContent> contentAt(const QString& path, const Place& place) {
    if (!place.exists)
        return SettingsContent();
    const auto known = parsedFiles().find(path);
    if (known != parsedFiles().end() && known->second.describes(place.info))
        return known->second.content;
    std::optional<SettingsContent> content;
    if (const std::optional<QByteArray> data = contentOf(place))
        content = readSettings(*data);
    parsedFiles()[path] = parsedFrom(place.info, content);
    return content;
}

// Moves what cannot be read aside under a free name in its own folder, so that nothing the user
// had is lost and a new file can be started.
bool moveAside(const Place& place) {
    const QByteArray base = place.name + unreadableSuffix;
    for (int n = 0; n < 1000; ++n) {
        const QByteArray target = n == 0 ? base : base + '.' + QByteArray::number(n);
        struct stat taken {};
        if (::fstatat(place.folder.get(), target.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat2(place.folder.get(), place.name.constData(), place.folder.get(),
                        target.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            // A file system without the flag: the name was free a moment ago.
            if (errno != EINVAL || ::renameat(place.folder.get(), place.name.constData(),
                                              place.folder.get(), target.constData()) != 0)
                return false;
        }
        reportSetAside({place.path, place.path + QLatin1String(unreadableSuffix) +
                                        (n == 0 ? QString() : u'.' + QString::number(n))});
        return true;
    }
    return false;
}

// Writes content to a new file beside the old one and renames it over the old one, all in the
// folder found, so that a reader sees the old file or the new one and nothing else is touched.
// The new file gets the old one's owner and group and, unless before is of a file kept aside,
// its permissions: a save made as root leaves another user's file that user's.
std::optional<struct stat> replaceFile(const Place& place, const QByteArray& content,
                                       const struct stat* before, bool keepMode) {
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.isValid(); ++attempt) {
        temporary =
            place.name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        file = Descriptor(::openat(place.folder.get(), temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.isValid() && errno != EEXIST)
            return std::nullopt;
    }
    if (!file.isValid())
        return std::nullopt;
    bool written = true;
    for (qsizetype done = 0; written && done < content.size();) {
        const ssize_t put =
            ::write(file.get(), content.constData() + done, std::size_t(content.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        done += put > 0 ? put : 0;
    }
    struct stat now {};
    if (written && before) {
        // Only root can give a file to another user; for anyone else the owner is theirs.
        if ((before->st_uid != ::geteuid() || before->st_gid != ::getegid()) &&
            ::fchown(file.get(), before->st_uid, before->st_gid) != 0) {
        }
        if (keepMode && ::fchmod(file.get(), before->st_mode & 07777) != 0) {
        }
    }
    written = written && ::fsync(file.get()) == 0 && ::fstat(file.get(), &now) == 0 &&
              ::renameat(place.folder.get(), temporary.constData(), place.folder.get(),
                         place.name.constData()) == 0;
    if (!written) {
        ::unlinkat(place.folder.get(), temporary.constData(), 0);
        return std::nullopt;
    }
    // The rename changed the file's time of change; what is cached has to describe it.
    if (::fstat(file.get(), &now) != 0)
        return std::nullopt;
    return now;
}

// Looks again at what stands at place, now that no other save runs: another process may have
// replaced the file since the walk. False when it is no longer what the walk allowed.
bool standsStill(Place& place) {
    struct stat now {};
    if (::fstatat(place.folder.get(), place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || place.viaLink)
            return false;
        place.exists = false;
        return true;
    }
    if (S_ISLNK(now.st_mode) || (place.viaLink && !S_ISREG(now.st_mode)) ||
        (place.exists && now.st_uid != place.info.st_uid))
        return false;
    place.exists = true;
    place.info = now;
    return true;
}

// Saves the unsaved values of state into the file of path.
bool save(const QString& path, FileState& state) {
    Place place = locate(path, true);
    if (place.refusal != Refusal::None) {
        reportRefusalOnce(place);
        return false;
    }
    // One save at a time on the folder, so that values another process saved meanwhile stay.
    // A folder that cannot be locked (only searchable, or on a file system without locks) is
    // saved without.
    if (::flock(place.folder.get(), LOCK_EX) != 0) {
    }
    if (!standsStill(place))
        return false;
    std::optional<SettingsContent> content = contentAt(path, place);
    const bool damaged = !content;
    const std::optional<struct stat> before =
        place.exists && S_ISREG(place.info.st_mode) ? std::optional(place.info) : std::nullopt;
    if (damaged) {
        if (!moveAside(place))
            return false;
        content.emplace();
    }
    for (const auto& [address, value] : state.unsaved)
        (*content)[address.first][address.second] = value;
    const std::optional<struct stat> written =
        replaceFile(place, writeSettings(*content), before ? &*before : nullptr, !damaged);
    if (!written)
        return false;
    parsedFiles()[path] = parsedFrom(*written, std::move(content));
    state.unsaved.clear();
    return true;
}

// The value stored in the file of path, and the place read.
std::optional<QString> storedValue(const QString& path, const Place& place, const QString& section,
                                   const QString& key) {
    if (place.refusal != Refusal::None) {
        reportRefusalOnce(place);
        return std::nullopt;
    }
    // A damaged file gives the default, in this run and later ones.
    const std::optional<SettingsContent> content = contentAt(path, place);
    if (!content)
        return std::nullopt;
    const auto found = content->find(section);
    if (found == content->end())
        return std::nullopt;
    const auto value = found->second.find(key);
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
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
    parsedFiles().clear();
}

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return GetCommandSetting(appName, section, key, defaultValue).value;
}

CommandSetting GetCommandSetting(const QString& appName, const QString& section, const QString& key,
                                 const QString& defaultValue) {
    const QString path = settingsFilePath(appName);
    const FileState& state = fileStates()[path];
    const auto unsaved = state.unsaved.find({section, key});
    if (unsaved != state.unsaved.end())
        return {unsaved->second, {}};
    const Place place = locate(path, false);
    const std::optional<QString> stored = storedValue(path, place, section, key);
    if (!stored)
        return {defaultValue, {}};
    return {*stored, place.commandDistrust};
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value) {
    const QString path = settingsFilePath(appName);
    FileState& state = fileStates()[path];
    state.unsaved[{section, key}] = value;
    return save(path, state);
}

}  // namespace zarvik::settings
