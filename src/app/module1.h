#pragma once

// The program-wide shared state and the two text rules every window uses.

#include <QString>
#include <optional>

namespace Module1 {

// The application name of every settings call.
inline const QString AppName = QStringLiteral("ZarvikV1");

// Termination mode: "" at once, "prompt" confirm first, "after" countdown first. Any other
// text is kept as it is and matches none of them.
extern QString KillMode;
// Countdown length in seconds (1 to 32 when set through the settings dialog).
extern qint32 CountdownSeconds;
// Answer of the countdown that closed last: "DA" cancelled, "NE" ran out; empty before.
extern QString CancelAnswer;

// Removes leading and trailing blanks (the space character) only.
QString Trim(const QString& text);

// The countdown conversion: the trimmed text as an optional sign, digits and an optional
// decimal fraction ("." as separator), rounded half to even. Nothing when the text is no such
// number or its value lies outside the 32-bit signed range.
std::optional<qint32> CountdownConversion(const QString& text);

// The countdown length a stored text gives; 30 when it does not convert.
qint32 CountdownFromText(const QString& text);

// Start-up's reading of section "Main": creates each missing key with its default and fills
// the shared variables.
void ReadStartupSettings();

}  // namespace Module1
