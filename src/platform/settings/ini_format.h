#pragma once

// The settings file's format: INI, written exactly as QSettings writes its own INI files (so
// every file the program has written stays the same), and read so that a value is the text that
// stands in the file. A value that is exactly what the writer makes of some text (its quoting
// and escapes, "@@" for a leading "@", "@String(...)" and "@ByteArray(...)" for text holding
// NUL or U+FEFF) reads back as that text; any other value is its line's text after the first
// "=", as it stands: commas, quotes, a leading "@" and blanks included, never a list or a
// variant. Bytes that are not UTF-8 read as the code points that stand for them
// (platform/text/byte_text.h) and are written back as those bytes. A UTF-8 byte-order mark at
// the start of the file is skipped. LF, CR LF and a lone CR end a line. Lines starting with ";"
// or "#" are comments; a line that is neither a section, a comment, a blank line nor KEY=VALUE
// makes the file unreadable.

#include <QIODevice>
#include <QSettings>

namespace zarvik::settings {

// The format registered with QSettings, so that its lock file and atomic rewrite stay Qt's.
QSettings::Format settingsFormat();

// Fills map with "Section/Key" (or "Key" for section General) and QString values; false when
// the content is not such a file.
bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map);
bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

// How one value is written, and how the text that stands in the file reads back.
QByteArray valueText(const QVariant& value);
QString readValue(QByteArrayView text);

}  // namespace zarvik::settings
