#include "support/rerun.h"

#include <QCoreApplication>
#include <QProcess>
#include <sys/resource.h>

namespace zarvik::test {

Rerun rerunWithOpenFileLimit(const QString& testFunction, const QString& marker, int openFiles) {
    QProcess rerun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(marker, QStringLiteral("1"));
    rerun.setProcessEnvironment(environment);
    rerun.setProcessChannelMode(QProcess::MergedChannels);
    rerun.setChildProcessModifier([openFiles] {
        const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    rerun.start(QCoreApplication::applicationFilePath(), {testFunction});
    Rerun result;
    result.finished = rerun.waitForFinished(300000) && rerun.exitStatus() == QProcess::NormalExit;
    result.exitCode = rerun.exitCode();
    result.output = rerun.readAll();
    if (!result.finished) {
        rerun.kill();
        rerun.waitForFinished();
    }
    return result;
}

}  // namespace zarvik::test
