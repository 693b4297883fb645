#pragma once

// Runs zarvik_settings_probe: the settings store as a new process of the program sees it
// (get, save), and the keys that Qt's own INI reader finds in the file (keys).

#include <QProcess>
#include <QStringDecoder>
#include <QStringList>

namespace zarvik::test::probe {

// UTF-8 as it is, a leading U+FEFF included (QString::fromUtf8 drops it).
inline QString decode(const QByteArray& bytes) {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
        .decode(bytes);
}

struct Result {
    int exitCode = -1;
    QString output;
};

inline Result run(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(ZARVIK_SETTINGS_PROBE), arguments);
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
    return run({QStringLiteral("save"), app, section, key}, value.toUtf8()).exitCode == 0;
}

// Every key of the application's file, as section/key, sorted.
inline QStringList keys(const QString& app) {
    const Result result = run({QStringLiteral("keys"), app});
    if (result.exitCode != 0)
        return {QStringLiteral("<probe failed>")};
    return result.output.isEmpty() ? QStringList() : result.output.split(QLatin1Char('\n'));
}

}  // namespace zarvik::test::probe
