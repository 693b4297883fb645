#include "platform/settings/settings_place.h"

#include <QFile>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zarvik::settings {
namespace {

// As the kernel counts: more links than this on one walk are taken for a loop.
constexpr int maxLinks = 40;

std::deque<QByteArray> namesOf(const QByteArray& path) {
    std::deque<QByteArray> names;
    for (const QByteArray& name : path.split('/')) {
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

QByteArray linkTarget(int folder, const QByteArray& name, qint64 size) {
    QByteArray target(qMax<qint64>(size, 255) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), target.size());
    if (length < 0 || length >= target.size())
        return {};
    target.truncate(length);
    return target;
}

QString userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name)
                 : QStringLiteral("with number %1").arg(uid);
}

QString appended(const QString& folder, const QByteArray& name) {
    return (folder.endsWith(u'/') ? folder : folder + u'/') + QFile::decodeName(name);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.first(slash);
}

// The walk's state: where it stands, and what it has seen on the way.
class Walk {
public:
    Walk(const QString& path, bool makeFolders)
        : asRoot_(::geteuid() == 0), makeFolders_(makeFolders),
          names_(namesOf(QFile::encodeName(path))) {
        place_.path = path;
    }

    Place run() {
        if (!enterRoot())
            return refuse(Refusal::Unreachable);
        while (!names_.empty()) {
            const QByteArray name = names_.front();
            names_.pop_front();
            const bool last = names_.empty();
            struct stat info = {};
            if (::fstatat(folder_.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return refuse(Refusal::Unreachable);
                // Nothing there: a link that leads to nothing is not followed, so nothing is
                // made wherever it points.
                if (!expansions_.empty())
                    return refuse(Refusal::Dangling);
                if (last) {
                    place_.folder = std::move(folder_);
                    place_.name = name;
                    return std::move(place_);
                }
                if (!makeFolders_ ||
                    (::mkdirat(folder_.get(), name.constData(), 0777) != 0 && errno != EEXIST) ||
                    ::fstatat(folder_.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    return refuse(Refusal::Unreachable);
            }
            if (S_ISLNK(info.st_mode)) {
                if (std::optional<Refusal> refusal = follow(name, info, last))
                    return refuse(*refusal);
                continue;
            }
            if (last)
                return arrive(name, info);
            if (!S_ISDIR(info.st_mode) || !enter(name))
                return refuse(Refusal::Unreachable);
            if (!meetsDemands(folderInfo_))
                return refuse(Refusal::OtherUsersLink);
        }
        // The path named a folder ("/", or links that end in one).
        return refuse(place_.viaLink ? Refusal::NotRegular : Refusal::Unreachable);
    }

private:
    // A link of another user's that root follows: what it leads to must be that user's.
    struct Demand {
        uid_t owner;
        std::size_t mark;  // the number of names left when the link's own are all walked
        QString link;
    };

    Place refuse(Refusal refusal) {
        Place refused;
        refused.refusal = refusal;
        refused.refusalDetail = std::move(detail_);
        refused.path = place_.path;
        refused.viaLink = place_.viaLink;
        return refused;
    }

    bool enterRoot() {
        folder_ = Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folderPath_ = QStringLiteral("/");
        if (!folder_.isValid() || ::fstat(folder_.get(), &folderInfo_) != 0)
            return false;
        judgeFolder();
        return true;
    }

    bool enter(const QByteArray& name) {
        // Read access where there is some, so that the folder can be locked; else only a
        // handle on it, which is enough to reach what is inside.
        const int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Descriptor next(::openat(folder_.get(), name.constData(), O_RDONLY | flags));
        if (!next.isValid() && errno == EACCES)
            next = Descriptor(::openat(folder_.get(), name.constData(), O_PATH | flags));
        struct stat info = {};
        if (!next.isValid() || ::fstat(next.get(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        folder_ = std::move(next);
        folderInfo_ = info;
        folderPath_ = name == ".."  ? parentOf(folderPath_)
                      : name == "." ? folderPath_
                                    : appended(folderPath_, name);
        judgeFolder();
        return true;
    }

    std::optional<Refusal> follow(const QByteArray& name, const struct stat& info, bool last) {
        if (++links_ > maxLinks)
            return Refusal::Loop;
        const QByteArray target = linkTarget(folder_.get(), name, info.st_size);
        if (target.isEmpty())
            return Refusal::Unreachable;
        const QString link = appended(folderPath_, name);
        if (asRoot_) {
            if (info.st_uid != 0)
                distrust(link, info.st_uid);
            const uid_t owner = info.st_uid != 0 ? info.st_uid : folderInfo_.st_uid;
            if (owner != 0)
                demands_.push_back({owner, names_.size(), link});
        }
        expansions_.push_back(names_.size());
        if (last)
            place_.viaLink = true;
        const std::deque<QByteArray> names = namesOf(target);
        names_.insert(names_.begin(), names.begin(), names.end());
        if (target.startsWith('/') && !enterRoot())
            return Refusal::Unreachable;
        return std::nullopt;
    }

    Place arrive(const QByteArray& name, const struct stat& info) {
        if (place_.viaLink && !S_ISREG(info.st_mode))
            return refuse(Refusal::NotRegular);
        if (!meetsDemands(info))
            return refuse(Refusal::OtherUsersLink);
        place_.exists = true;
        place_.info = info;
        place_.name = name;
        // From here on the file is the one the link leads to.
        if (place_.viaLink)
            place_.path = appended(folderPath_, name);
        if (asRoot_ && S_ISREG(info.st_mode))
            judge(place_.path, info);
        place_.folder = std::move(folder_);
        return std::move(place_);
    }

    // Checks what a link led to, once all of the link's names are walked.
    bool meetsDemands(const struct stat& reached) {
        dropWalkedExpansions();
        while (!demands_.empty() && demands_.back().mark >= names_.size()) {
            const Demand demand = demands_.back();
            demands_.pop_back();
            if (reached.st_uid != demand.owner) {
                detail_ = QStringLiteral("%1 is a link of user %2 to what belongs to %3")
                              .arg(demand.link, userName(demand.owner), userName(reached.st_uid));
                return false;
            }
        }
        return true;
    }

    // Once a link's last name is walked, what follows is not the link's.
    void dropWalkedExpansions() {
        while (!expansions_.empty() && expansions_.back() >= names_.size())
            expansions_.pop_back();
    }

    // As ssh judges its configuration: root takes commands only from what no one else can change.
    void judgeFolder() {
        if (!asRoot_)
            return;
        if (folderInfo_.st_uid != 0)
            distrust(folderPath_, folderInfo_.st_uid);
        else if ((folderInfo_.st_mode & (S_IWGRP | S_IWOTH)) && !(folderInfo_.st_mode & S_ISVTX))
            distrust(folderPath_, std::nullopt);
    }

    void judge(const QString& path, const struct stat& info) {
        if (info.st_uid != 0)
            distrust(path, info.st_uid);
        else if (info.st_mode & (S_IWGRP | S_IWOTH))
            distrust(path, std::nullopt);
    }

    void distrust(const QString& path, std::optional<uid_t> owner) {
        if (!place_.commandDistrust.isEmpty())
            return;
        place_.commandDistrust =
            owner ? QStringLiteral("Bad owner or permissions on %1: it belongs to user %2")
                        .arg(path, userName(*owner))
                  : QStringLiteral("Bad owner or permissions on %1: users other than root may "
                                   "change it")
                        .arg(path);
    }

    const bool asRoot_;
    const bool makeFolders_;
    std::deque<QByteArray> names_;
    Descriptor folder_;
    struct stat folderInfo_ = {};
    QString folderPath_;
    // Marks of the links being walked (as in Demand), innermost last.
    std::vector<std::size_t> expansions_;
    std::vector<Demand> demands_;
    int links_ = 0;
    QString detail_;
    Place place_;
};

}  // namespace

void Descriptor::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Place locate(const QString& path, bool makeFolders) {
    return Walk(path, makeFolders).run();
}

Descriptor openForReading(const Place& place) {
    if (!place.exists || !S_ISREG(place.info.st_mode))
        return {};
    Descriptor file(::openat(place.folder.get(), place.name.constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info = {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_dev != place.info.st_dev || info.st_ino != place.info.st_ino)
        return {};
    return file;
}

}  // namespace zarvik::settings
