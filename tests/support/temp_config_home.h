#pragma once

// A settings store of its own for one test: XDG_CONFIG_HOME points into a temporary folder for
// the object's life, and the store forgets what it held before and after.

#include "platform/settings/settings_store.h"

#include <QByteArray>
#include <QTemporaryDir>

class TempConfigHome {
public:
    TempConfigHome()
        : savedSet_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          saved_(qgetenv("XDG_CONFIG_HOME")) {
        point(dir_.path());
    }
    ~TempConfigHome() {
        if (savedSet_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        zarvik::settings::resetStoreCache();
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    // The temporary folder (XDG_CONFIG_HOME unless point() moved it).
    QString path() const { return dir_.path(); }
    // Points XDG_CONFIG_HOME elsewhere, for example below a regular file.
    void point(const QString& configHome) {
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        zarvik::settings::resetStoreCache();
    }

private:
    QTemporaryDir dir_;
    bool savedSet_;
    QByteArray saved_;
};
