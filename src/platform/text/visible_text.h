#pragma once

// Text from elsewhere (a process name, a remote server's words) drawn so that two different
// texts never look the same and nothing in it can hide or reorder what is shown.

#include <QString>

namespace zarvik::text {

// Each byte that is not valid UTF-8 (U+DC80..U+DCFF, byte_text.h) as \xff, line breaks and tabs
// as \n, \r and \t, other control characters as \x1b (C0 and DEL) or \u0085 (C1), invisible
// format characters and separators (bidirectional controls such as U+202E, zero-width
// characters, U+2028) as \u202e, and the backslash itself as \\. Everything else as it is.
QString visibleText(const QString& text);

// The same, except that line breaks (LF) stay line breaks: for text of several lines, such as a
// question, where the lines are the text's own.
QString visibleLines(const QString& text);

}  // namespace zarvik::text
