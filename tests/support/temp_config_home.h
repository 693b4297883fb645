#pragma once

// A settings store of its own for one test: XDG_CONFIG_HOME points into a temporary folder for
// the object's life, and the store forgets what it held before and after.

#include "platform/settings/settings_store.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// One environment variable changed for the object's life, then put back exactly as it was:
// set to the same bytes (empty included), or unset.
class ScopedEnvironmentVariable {
public:
    explicit ScopedEnvironmentVariable(const char* name)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {}
    ~ScopedEnvironmentVariable() { restore(); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void set(const QByteArray& value) { qputenv(name_, value); }
    void unset() { qunsetenv(name_); }
    // Puts the variable back now; again at the end does no harm.
    void restore() {
        if (wasSet_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool wasSet_;
    QByteArray saved_;
};

class TempConfigHome {
public:
    TempConfigHome() : configHome_("XDG_CONFIG_HOME") { point(dir_.path()); }
    ~TempConfigHome() {
        // The variable is back before the store forgets, so nothing of this test's folder stays.
        configHome_.restore();
        zarvik::settings::resetStoreCache();
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    // The temporary folder (XDG_CONFIG_HOME unless point() or unset() moved it).
    QString path() const { return dir_.path(); }
    // Points XDG_CONFIG_HOME elsewhere, for example below a regular file.
    void point(const QString& configHome) {
        configHome_.set(QFile::encodeName(configHome));
        zarvik::settings::resetStoreCache();
    }
    // Leaves XDG_CONFIG_HOME unset, so the store falls back to $HOME/.config.
    void unset() {
        configHome_.unset();
        zarvik::settings::resetStoreCache();
    }

private:
    QTemporaryDir dir_;
    ScopedEnvironmentVariable configHome_;
};
