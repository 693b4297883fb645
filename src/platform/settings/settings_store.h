#pragma once

#include <QString>
#include <functional>

// The per-user settings store: named strings addressed by (application, section, key).
// Each application name has one INI file, $XDG_CONFIG_HOME/<appName>/settings.ini
// (~/.config when XDG_CONFIG_HOME is unset, empty or not an absolute path), with one group per
// section. Values come back exactly as written. Calls come from one thread at a time.
//
// Only a regular file is used (platform/settings/settings_place.h): a symbolic link to anything
// else, to nothing, back to itself, or (as root) of one user to what that user does not own is
// not followed; it is told once on standard error, and the values of that run stay in memory.
//
// A file that cannot be read or parsed is not trusted: reads give their defaults, and the first
// write moves it aside to settings.ini.unreadable (or .unreadable.1, ...) before starting a new
// one, so nothing the user had is destroyed. Each such move is reported (setSetAsideListener),
// so that the user can be told.

namespace zarvik::settings {

// The value stored under the triple, or exactly defaultValue when nothing is stored
// (or the store cannot be read).
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue);

// A stored value that names a command to run, and why this process must not run it: a program
// running as root takes no command from a file that another user owns or can change (the file,
// a folder above it, or a link on the way to it), as ssh refuses such a configuration.
struct CommandSetting {
    QString value;    // as GetSetting gives it
    QString refusal;  // empty when value may be used; else why not, for the user
};
CommandSetting GetCommandSetting(const QString& appName, const QString& section, const QString& key,
                                 const QString& defaultValue);

// Stores value under the triple. Returns true once the value is on disk; false when the store
// cannot be written, in which case the value is still visible to later reads of this run and is
// written with the next save that succeeds.
bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value);

// Where the file of appName lives, given the current environment.
QString settingsFilePath(const QString& appName);

// A file larger than this is not read: it counts as a file that cannot be read.
inline constexpr qint64 maxSettingsFileBytes = 16 * 1024 * 1024;

// Suffix of the name a file that could not be read or parsed is moved to before the first write.
inline constexpr char unreadableSuffix[] = ".unreadable";

// A settings file that could not be read and was moved aside before the first write to it.
struct SetAsideFile {
    QString path;    // the file that could not be read
    QString keptAt;  // where it is now
};

// From now on, listener is called once for every file moved aside: at once for those moved
// before (in the order they were), then as it happens, from within the save that moved it.
// Replaces an earlier listener; an empty one keeps what happens until the next.
void setSetAsideListener(std::function<void(const SetAsideFile&)> listener);

// Forgets what this run holds beyond the files (values whose write failed), as a new process
// would start. Tests use it to stand in for a new run, and after changing XDG_CONFIG_HOME.
void resetStoreCache();

}  // namespace zarvik::settings
