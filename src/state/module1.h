#pragma once

// The program-wide shared state and the two text rules the windows share.

#include "state/setting_names.h"

#include <QString>
#include <optional>

namespace zarvik::Module1 {

// The termination modes. Any other text is kept as it is and matches none of them.
inline const QString KillModeAtOnce = QString();
inline const QString KillModePrompt = QStringLiteral("prompt");
inline const QString KillModeAfter = QStringLiteral("after");

// The answers of the countdown dialog.
inline const QString AnswerCancelled = QStringLiteral("DA");
inline const QString AnswerRanOut = QStringLiteral("NE");

// Termination mode: KillModeAtOnce, KillModePrompt, KillModeAfter, or any text the store held.
extern QString KillMode;
// Countdown length in seconds: the settings dialog accepts 1 to 32 as typed, but a hand-edited
// store can give any 32-bit value.
extern qint32 CountdownSeconds;
// Answer of the countdown that closed last: AnswerCancelled or AnswerRanOut; empty before.
extern QString CancelAnswer;

// Puts the three shared variables back to the values they have when the program starts.
void resetSharedVariables();

// Removes leading and trailing blanks (the space character) only.
QString trim(const QString& text);

// The countdown conversion: the trimmed text as an optional sign, digits and an optional
// decimal fraction ("." as separator), rounded half to even. Nothing when the text is no such
// number or its value lies outside the 32-bit signed range.
std::optional<qint32> countdownConversion(const QString& text);

// The countdown length a stored text gives; 30 when it does not convert.
qint32 countdownFromText(const QString& text);

// Start-up's reading of section "Main": creates each missing key with its default and fills
// the shared variables.
void readStartupSettings();

}  // namespace zarvik::Module1
