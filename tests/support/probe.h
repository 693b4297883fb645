#pragma once

// Runs zarvik_settings_probe: the settings store as a new process of the program sees it
// (get, save), and the keys that Qt's own INI reader finds in the file (keys).

#include "platform/text/byte_text.h"

#include <QProcess>
#include <QStringList>

namespace zarvik::test::probe {

// Texts cross to the probe and back as the bytes they stand for (platform/text/byte_text.h), so
// that bytes that are not UTF-8 and a leading U+FEFF arrive as they are; arguments as hex of
// those bytes, so that no conversion of a command line can touch them.
inline QByteArray bytesOf(const QString& text) {
    return text::encodeBytes(text).value_or(text.toUtf8());
}

inline QString decode(const QByteArray& bytes) {
    return text::decodeBytes(bytes);
}

struct Result {
    int exitCode = -1;
    QString output;
};

inline Result run(const QStringList& arguments, const QByteArray& input = {}) {
    QStringList encoded{arguments.value(0)};
    for (qsizetype i = 1; i < arguments.size(); ++i)
        encoded << QString::fromLatin1(bytesOf(arguments[i]).toHex());
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(ZARVIK_SETTINGS_PROBE), encoded);
    if (!process.waitForStarted(-1))
        return {-1, QStringLiteral("<probe did not start: %1>").arg(process.errorString())};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("<probe crashed>")};
    return {process.exitCode(), decode(process.readAllStandardOutput())};
}

// The value another process reads; a marker text when the probe itself failed.
inline QString get(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue) {
    const Result result = run({QStringLiteral("get"), app, section, key, defaultValue});
    return result.exitCode == 0 ? result.output : QStringLiteral("<probe failed>") + result.output;
}

// Whether another process could save the value.
inline bool save(const QString& app, const QString& section, const QString& key,
                 const QString& value) {
    return run({QStringLiteral("save"), app, section, key}, bytesOf(value)).exitCode == 0;
}

// Every key of the application's file, as section/key, sorted.
inline QStringList keys(const QString& app) {
    const Result result = run({QStringLiteral("keys"), app});
    if (result.exitCode != 0)
        return {QStringLiteral("<probe failed>")};
    return result.output.isEmpty() ? QStringList() : result.output.split(QLatin1Char('\n'));
}

}  // namespace zarvik::test::probe
