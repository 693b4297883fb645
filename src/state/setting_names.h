#pragma once

// Where the program keeps its own state in the settings store, and what a key holds before
// anything was stored: start-up and the settings dialog both read and write through these.

#include <QString>

namespace zarvik::Module1 {

// The application name of every settings call.
inline const QString AppName = QStringLiteral("ZarvikV1");

// Section "Main": the program folder, the termination mode and the countdown length.
inline const QString MainSection = QStringLiteral("Main");
inline const QString ProgramFolderKey = QStringLiteral("TekuciPathPrograma");
inline const QString KillModeKey = QStringLiteral("NacinStartovanja");
inline const QString CountdownKey = QStringLiteral("SecondsInterval");

// The default of every read in section "Main"; a read that gives exactly this text finds the
// key not stored yet.
inline const QString NotStoredYet = QStringLiteral("XXX");

// What start-up stores for a key of section "Main" that is not stored yet (the program folder
// is the working directory, which has no fixed default).
inline const QString DefaultKillMode = QString();
inline constexpr qint32 DefaultCountdownSeconds = 30;

// Section "Remote": the user's own words for the ssh command, empty for plain "ssh".
inline const QString RemoteSection = QStringLiteral("Remote");
inline const QString SshCommandKey = QStringLiteral("SshCommand");

}  // namespace zarvik::Module1
