#pragma once

#include <QString>

// The per-user settings store: named strings addressed by (application, section, key).
// Each application name has one INI file, $XDG_CONFIG_HOME/<appName>/settings.ini
// (~/.config when XDG_CONFIG_HOME is unset or empty), with one group per section.

// The value stored under the triple, or exactly defaultValue when nothing is stored
// (or the store cannot be read).
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue);

// Stores value under the triple. Returns true once the value is on disk; false when the store
// cannot be written, in which case the value is still visible to later reads of this run.
bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value);

namespace zarvik::settings {

// Where the file of appName lives, given the current environment.
QString settingsFilePath(const QString& appName);

// Suffix of the copy kept of a file that could not be read before it is first rewritten.
inline constexpr char unreadableSuffix[] = ".unreadable";

// Drops the open store objects, so that the next call reads the files afresh (tests use it to
// stand in for a new process, and after changing XDG_CONFIG_HOME).
void resetStoreCache();

}  // namespace zarvik::settings
