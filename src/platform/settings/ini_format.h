#pragma once

// The settings file's format: INI, written as QSettings writes its own INI files (so every file
// the program has written stays the same), and read so that a value is the text that
// stands in the file. A value that is exactly what the writer makes of some text (its quoting
// and escapes, "@@" for a leading "@", "@String(...)" and "@ByteArray(...)" for text holding
// NUL or U+FEFF) reads back as that text; any other value is its line's text after the first
// "=", as it stands: commas, quotes, a leading "@" and blanks included, never a list or a
// variant. Bytes that are not UTF-8 read as the code points that stand for them
// (platform/text/byte_text.h) and are written back as those bytes. A UTF-8 byte-order mark at
// the start of the file is skipped. LF, CR LF and a lone CR end a line. Lines starting with ";"
// or "#" are comments; a line that is neither a section, a comment, a blank line nor KEY=VALUE
// makes the file unreadable.
//
// Every key and section name that reads is written so that it reads back as the same name, also
// where QSettings' own form would not: the keys before any section (section General) are kept
// apart from the sections, so a key holding "\" there stays a key of General, and a section
// named in another case of "general" keeps its name.
//
// Reading and writing take time in proportion to the file.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace zarvik::settings {

// The keys of one section and their values, in order of the keys.
using Section = std::map<QString, QString>;
// The sections by name; the empty name is section General, the keys before any section.
using SettingsContent = std::map<QString, Section>;

// The content of a file; nothing when it is not such a file.
std::optional<SettingsContent> readSettings(QByteArrayView data);
QByteArray writeSettings(const SettingsContent& content);

// How one value is written, and how the text that stands in the file reads back.
QByteArray valueText(const QString& value);
QString readValue(QByteArrayView text);

}  // namespace zarvik::settings
