#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace zarvik::settings {
namespace {

// One open store per file: QSettings keeps the values of a failed write in memory, so reads
// later in the run still see them.
struct OpenStore {
    std::unique_ptr<QSettings> settings;
};

std::map<QString, OpenStore>& openStores() {
    static std::map<QString, OpenStore> stores;
    return stores;
}

QString configHome() {
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// QSettings rewrites a file it could not parse from what it understood: keep the original
// beside it first, so nothing the user had is lost silently. A copy that already holds the
// same bytes is not made again.
void preserveUnreadableFile(const QString& path) {
    QFile original(path);
    if (!QFileInfo(path).isFile() || !original.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = original.readAll();
    const QString base = path + QLatin1String(unreadableSuffix);
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n) {
        QFile existing(target);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            return;
        target = base + QLatin1Char('.') + QString::number(n);
    }
    QFile copy(target);
    if (copy.open(QIODevice::WriteOnly))
        copy.write(content);
}

OpenStore& storeFor(const QString& appName) {
    const QString path = settingsFilePath(appName);
    auto& stores = openStores();
    auto it = stores.find(path);
    if (it != stores.end())
        return it->second;
    OpenStore store;
    store.settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (store.settings->status() != QSettings::NoError) {
        // Whatever QSettings half-understood of a bad file is not trusted: reads give their
        // defaults, and the first write replaces the file after its content was kept aside.
        preserveUnreadableFile(path);
        store.settings->clear();
    }
    return stores.emplace(path, std::move(store)).first->second;
}

}  // namespace

QString settingsFilePath(const QString& appName) {
    return configHome() + QLatin1Char('/') + appName + QStringLiteral("/settings.ini");
}

void resetStoreCache() {
    openStores().clear();
}

}  // namespace zarvik::settings

using namespace zarvik::settings;

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QSettings& settings = *storeFor(appName).settings;
    const QString address = section + QLatin1Char('/') + key;
    const QVariant value = settings.value(address);
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value) {
    QSettings& settings = *storeFor(appName).settings;
    settings.setValue(section + QLatin1Char('/') + key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
