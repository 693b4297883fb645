#include "platform/settings/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringDecoder>
#include <map>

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
    QSettings parser(path, QSettings::IniFormat);
    parser.allKeys();  // parses every section: a bad line shows up only once its section is read
    const bool damaged = parser.status() == QSettings::FormatError;
    verdicts().insert(path, Verdict{info.size(), modified, damaged});
    return damaged;
}

// Moves a damaged file (or whatever stands in its place) aside under a free name, so that
// QSettings, which would rewrite it from the part it understood, starts a new one instead.
bool moveAside(const QString& path) {
    const QString base = path + QLatin1String(unreadableSuffix);
    for (int n = 0; n < 1000; ++n) {
        const QString target = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (!QDir().rename(path, target))
            return false;
        verdicts().remove(path);
        return true;
    }
    return false;
}

// QSettings takes a U+FEFF at the start of a value, or right after a quoted part of it, for a
// byte-order mark and drops it. A value holding one is stored as its UTF-8 bytes, which come
// back exactly.
constexpr QChar byteOrderMark(0xFEFF);

QVariant toStored(const QString& value) {
    if (value.contains(byteOrderMark))
        return value.toUtf8();
    return value;
}

QString fromStored(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QByteArray)
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
            .decode(stored.toByteArray());
    return stored.toString();
}

QString addressOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

}  // namespace

QString settingsFilePath(const QString& appName) {
    return configHome() + QLatin1Char('/') + appName + QStringLiteral("/settings.ini");
}

void resetStoreCache() {
    fileStates().clear();
}

}  // namespace zarvik::settings

using namespace zarvik::settings;

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
    const QString path = settingsFilePath(appName);
    const QString address = addressOf(section, key);
    const FileState& state = fileStates()[path];
    const auto unsaved = state.unsaved.constFind(address);
    if (unsaved != state.unsaved.cend())
        return *unsaved;
    // What QSettings half-understood of a damaged file is not trusted.
    if (isDamaged(path))
        return defaultValue;
    const QVariant value = QSettings(path, QSettings::IniFormat).value(address);
    return value.isValid() ? fromStored(value) : defaultValue;
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value) {
    const QString path = settingsFilePath(appName);
    FileState& state = fileStates()[path];
    state.unsaved.insert(addressOf(section, key), value);
    if (isDamaged(path) && !moveAside(path))
        return false;
    // A new object per save: QSettings keeps the first error it met for the object's life, so
    // only a fresh one tells whether this write reached the disk. Its write goes to a temporary
    // file renamed over the old one, under a lock file.
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = state.unsaved.cbegin(); it != state.unsaved.cend(); ++it)
        settings.setValue(it.key(), toStored(it.value()));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    state.unsaved.clear();
    return true;
}
