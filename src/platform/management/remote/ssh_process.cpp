#include "platform/management/remote/ssh_process.h"

#include "platform/management/procfs/proc_parse.h"
#include "platform/management/service/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace zarvik::wmi::remote {
namespace {

constexpr qsizetype maxStandardError = 16 * 1024;
// How long a closed session's ssh may take to end by itself before it is killed.
constexpr int closeMsecs = 3000;

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

// ssh runs in a process group of its own, which its askpass helper and anything else it starts
// join: signalling the group reaches all of them, and nothing else of the program's.
void signalGroup(const QProcess& process, int signal) {
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(-pid_t(process.processId()), signal);
}

}  // namespace

SshProcess::SshProcess() : process_(new QProcess) {
    // A group of its own (see signalGroup); and should this program die without a word (killed
    // with SIGKILL), the kernel ends ssh with it, and ssh's end ends its helper.
    process_->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

SshProcess::~SshProcess() {
    process_->disconnect();
    // Should no event loop run again to delete it (the program is ending), the application
    // deletes it with itself, and QProcess ends an ssh still running then.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && application->thread() == process_->thread())
        process_->setParent(application);
    if (process_->state() == QProcess::NotRunning) {
        process_->deleteLater();
        return;
    }
    // Closing standard input ends the script and with it the session; ssh then ends by itself.
    QProcess* process = process_;
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(closeMsecs, process, [process] {
        signalGroup(*process, SIGKILL);
        process->kill();
        process->waitForFinished(1000);
        process->deleteLater();
    });
    process->closeWriteChannel();
}

std::optional<QString> SshProcess::start(const SshCommand& command, Handlers handlers) {
    QObject::connect(process_, &QProcess::readyReadStandardOutput, process_,
                     std::move(handlers.output));
    QObject::connect(process_, &QProcess::readyReadStandardError, process_,
                     [this] { standardError(); });
    QObject::connect(process_, &QProcess::finished, process_, std::move(handlers.finished));

    process_->setProgram(command.program);
    process_->setArguments(command.arguments);
    process_->setProcessEnvironment(command.environment);
    if (!command.askpass.isEmpty())
        askpass_ = QFileInfo(command.askpass).canonicalFilePath();
    process_->start(QIODevice::ReadWrite);
    waitWithEvents([this] { return process_->state() != QProcess::Starting; });
    if (process_->state() != QProcess::Running)
        return process_->errorString();
    return std::nullopt;
}

bool SshProcess::isRunning() const {
    return process_->state() != QProcess::NotRunning;
}

void SshProcess::write(const QByteArray& bytes) {
    process_->write(bytes);
}

QByteArray SshProcess::readOutput() {
    return process_->readAllStandardOutput();
}

const QByteArray& SshProcess::standardError() {
    standardError_ += process_->readAllStandardError();
    if (standardError_.size() > maxStandardError)
        standardError_.remove(0, standardError_.size() - maxStandardError);
    return standardError_;
}

bool SshProcess::questionOpen() const {
    if (askpass_.isEmpty() || process_->state() != QProcess::Running)
        return false;
    // The helper is ssh's child (or, through a jump host, a later descendant's).
    QList<qint64> level = childrenOf(process_->processId());
    while (!level.isEmpty()) {
        QList<qint64> next;
        for (qint64 pid : level) {
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == askpass_)
                return true;
            next << childrenOf(pid);
        }
        level = next;
    }
    return false;
}

void SshProcess::noticeEnd() {
    if (isRunning())
        process_->waitForFinished(0);
}

void SshProcess::kill() {
    if (isRunning())
        process_->kill();
}

void SshProcess::killAndWait() {
    if (!isRunning())
        return;
    process_->kill();
    process_->waitForFinished(1000);
}

bool SshProcess::crashed() const {
    return process_->exitStatus() == QProcess::CrashExit;
}

int SshProcess::exitCode() const {
    return process_->exitCode();
}

// ssh's processes are this process's children that lead a process group of their own, which
// nothing else the program starts does.
void SshProcess::endAllFromAnyThread() {
    QList<pid_t> groups;
    for (const qint64 child : childrenOf(::getpid())) {
        if (::getpgid(pid_t(child)) == pid_t(child))
            groups << pid_t(child);
    }
    for (const pid_t group : groups)
        ::kill(-group, SIGTERM);
    // ssh is reaped by the UI thread, which may be busy: ended is dead or a zombie.
    const auto ended = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const std::optional<ProcStat> parsed = parseProcStat(stat.readAll());
        return !parsed || parsed->state == 'Z';
    };
    QDeadlineTimer grace(1000);
    for (const pid_t group : groups) {
        while (!ended(group) && !grace.hasExpired())
            ::usleep(10 * 1000);
    }
    for (const pid_t group : groups)
        ::kill(-group, SIGKILL);
}

}  // namespace zarvik::wmi::remote
