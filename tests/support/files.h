#pragma once

// Whole files read and written by tests: what a file holds, or that it now holds exactly this.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zarvik::test {

// What the file holds; nothing when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file holds; whether all of it was written.
inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

}  // namespace zarvik::test
