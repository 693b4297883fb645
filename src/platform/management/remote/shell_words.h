#pragma once

// Splitting a setting's text into a program and its arguments the way a POSIX shell splits a
// simple command, without running a shell: nothing in the text is ever executed or expanded
// beyond a leading "~".

#include <QString>
#include <QStringList>

namespace zarvik::wmi::remote {

struct ShellWords {
    QStringList words;
    QString error;  // empty on success
};

// Blanks separate words; single quotes keep everything literally; double quotes keep
// everything but \" \\ \$ \` and backslash-newline; an unquoted backslash quotes the next
// character; an unquoted '#' starting a word begins a comment; an unquoted "~" or "~/" at the
// start of a word stands for home. What only a shell could do (an unquoted $, `, |, &, ;, <,
// >, ( or ), or an unterminated quote) is an error rather than a guess.
ShellWords splitShellWords(const QString& text, const QString& home);

}  // namespace zarvik::wmi::remote
