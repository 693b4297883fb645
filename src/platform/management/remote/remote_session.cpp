#include "platform/management/remote/remote_session.h"

#include "platform/management/remote/ssh_failure.h"
#include "platform/management/remote/sudo_password.h"
#include "platform/management/service/event_wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <climits>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace zarvik::wmi::remote {
namespace {

constexpr qsizetype maxStandardError = 16 * 1024;
constexpr qsizetype maxUnread = 1024 * 1024;
// How long a closed session's ssh may take to end by itself before it is killed.
constexpr int closeMsecs = 3000;

// How often a wait for the ready line looks whether ssh is asking the user something.
constexpr int questionPollMsecs = 100;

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

WbemError malformed() {
    return WbemError::fromCode(WbemCode::GenericFailure,
                               QStringLiteral("the remote computer sent a malformed answer"));
}

WbemError excess() {
    return WbemError::fromCode(WbemCode::RpcUnavailable,
                               QStringLiteral("the remote computer sent more than was asked for"));
}

WbemError tooLarge() {
    return WbemError::fromCode(
        WbemCode::RpcUnavailable,
        QStringLiteral("the remote computer sent more than the program can show"));
}

WbemError stoppedAnswering() {
    return WbemError::fromCode(WbemCode::RpcUnavailable,
                               QStringLiteral("the remote computer stopped answering"));
}

// The sessions alive in this process, for endAll.
QSet<Session*>& liveSessions() {
    static QSet<Session*> sessions;
    return sessions;
}

// ssh runs in a process group of its own, which its askpass helper and anything else it starts
// join: signalling the group reaches all of them, and nothing else of the program's.
void signalGroup(const QProcess& process, int signal) {
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(-pid_t(process.processId()), signal);
}

}  // namespace

Session::Session(const Timeouts& timeouts)
    : timeouts_(timeouts), process_(new QProcess), answerTimer_(new QTimer),
      pause_(timeouts.pause) {
    answerTimer_->setSingleShot(true);
    answerTimer_->setTimerType(Qt::PreciseTimer);  // a coarse one may fire before the deadline
    // A group of its own (see signalGroup); and should this program die without a word (killed
    // with SIGKILL), the kernel ends ssh with it, and ssh's end ends its helper.
    process_->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    liveSessions().insert(this);
}

Session::~Session() {
    liveSessions().remove(this);
    answerTimer_->disconnect();
    answerTimer_->deleteLater();
    process_->disconnect();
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

void Session::endAll() {
    const QList<Session*> sessions = liveSessions().values();
    for (Session* session : sessions)
        signalGroup(*session->process_, SIGTERM);
    QDeadlineTimer grace(1000);
    for (Session* session : sessions)
        session->process_->waitForFinished(int(qMax<qint64>(grace.remainingTime(), 1)));
    for (Session* session : sessions)
        session->endNow();
}

void Session::endNow() {
    if (!failure_)
        failure_ =
            WbemError::fromCode(WbemCode::RpcUnavailable, QStringLiteral("the program is ending"));
    process_->disconnect();
    if (process_->state() == QProcess::NotRunning)
        return;
    signalGroup(*process_, SIGKILL);
    process_->kill();
    process_->waitForFinished(1000);
}

std::shared_ptr<Session> Session::open(const SshCommand& command, const Timeouts& timeouts) {
    std::shared_ptr<Session> session(new Session(timeouts));
    QProcess* process = session->process_;
    const std::weak_ptr<Session> weak = session;
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [weak] {
        if (auto self = weak.lock())
            self->readAnswers();
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [weak] {
        if (auto self = weak.lock()) {
            self->standardError_ += self->process_->readAllStandardError();
            if (self->standardError_.size() > maxStandardError)
                self->standardError_.remove(0, self->standardError_.size() - maxStandardError);
        }
    });
    QObject::connect(process, &QProcess::finished, process, [weak] {
        if (auto self = weak.lock())
            self->processEnded();
    });
    QObject::connect(session->answerTimer_, &QTimer::timeout, session->answerTimer_, [weak] {
        if (auto self = weak.lock(); self && !self->failIfLate())
            self->armAnswerTimer();
    });

    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setProcessEnvironment(command.environment);
    if (!command.askpass.isEmpty())
        session->askpass_ = QFileInfo(command.askpass).canonicalFilePath();
    process->start(QIODevice::ReadWrite);
    waitWithEvents([process] { return process->state() != QProcess::Starting; });
    if (process->state() != QProcess::Running) {
        SessionEnd end;
        end.started = false;
        end.startError = process->errorString();
        session->failure_ = bindFailure(end);
        throw *session->failure_;
    }
    session->waitForReady();
    return session;
}

void Session::waitForReady() {
    auto ready = std::make_shared<ReadyRequest>();
    pending_.push_back(ready);
    process_->write(script());
    // The time runs only while nobody is asked anything: a password typed slowly is no
    // unanswered host.
    const auto over = [&] {
        return ready->isDone() || failure_ || process_->state() == QProcess::NotRunning;
    };
    qint64 left = Session::readyMsecs;
    bool asking = questionOpen();
    while (!over() && left > 0) {
        QElapsedTimer slice;
        slice.start();
        waitWithEvents(over, QDeadlineTimer(qMin<qint64>(left, questionPollMsecs)));
        // A slice in which a question was open at either end does not count.
        const bool askedBefore = asking;
        asking = questionOpen();
        if (!askedBefore && !asking)
            left -= slice.elapsed();
    }
    if (ready->isDone() && !failure_ && ready->hasProc()) {
        pageSize_ = ready->pageSize();
        return;
    }
    if (malformed_)
        throw *failure_;
    SessionEnd end;
    end.noProc = ready->isDone() && !failure_;
    end.timedOut = !end.noProc && process_->state() != QProcess::NotRunning;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(1000);
    }
    end.crashed = process_->exitStatus() == QProcess::CrashExit;
    end.exitCode = process_->exitCode();
    standardError_ += process_->readAllStandardError();
    end.standardError = standardError_;
    const WbemError error = bindFailure(end);
    fail(error);
    throw error;
}

bool Session::questionOpen() const {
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

void Session::send(const QByteArray& line, std::shared_ptr<Request> request) {
    if (failure_) {
        request->fail(*failure_);
        return;
    }
    request->startClock();
    pending_.push_back(std::move(request));
    process_->write(line);
    restartAnswerTimer();
}

bool Session::failIfLate() {
    if (failure_ || msecsUntilLate() != 0)
        return false;
    fail(stoppedAnswering());
    return true;
}

// Only requests that were sent count: the ready line has a time of its own, which stands still
// while the user is asked something.
qint64 Session::msecsUntilLate() const {
    qint64 msecs = -1;
    for (const std::shared_ptr<Request>& request : pending_) {
        if (request->deadline().isForever())
            continue;
        const qint64 left = qMin(request->deadline().remainingTime(), pause_.remainingTime());
        msecs = msecs < 0 ? left : qMin(msecs, left);
    }
    return msecs;
}

void Session::restartAnswerTimer() {
    pause_.setRemainingTime(timeouts_.pause);
    armAnswerTimer();
}

void Session::armAnswerTimer() {
    const qint64 msecs = msecsUntilLate();
    if (msecs < 0)
        answerTimer_->stop();
    else
        answerTimer_->start(int(qMin<qint64>(msecs, INT_MAX)));
}

void Session::readAnswers() {
    if (failure_)
        return;
    const auto self = shared_from_this();  // a callback may drop the last other reference
    answer_ += process_->readAllStandardOutput();
    while (!pending_.empty()) {
        const ReadStatus status = pending_.front()->read(answer_);
        if (status == ReadStatus::Malformed || status == ReadStatus::Excess ||
            status == ReadStatus::TooLarge || answer_.size() > maxUnread) {
            malformed_ = true;
            fail(status == ReadStatus::Excess     ? excess()
                 : status == ReadStatus::TooLarge ? tooLarge()
                                                  : malformed());
            return;
        }
        if (status == ReadStatus::NeedMore)
            break;
        const std::shared_ptr<Request> done = pending_.front();
        pending_.pop_front();
        if (std::optional<FollowUp> next = done->finish())
            send(next->first, std::move(next->second));
    }
    if (pending_.empty() && !answer_.isEmpty()) {
        malformed_ = true;
        fail(excess());  // an answer nobody asked for
        return;
    }
    restartAnswerTimer();
}

void Session::processEnded() {
    if (failure_)
        return;
    readAnswers();
    standardError_ += process_->readAllStandardError();
    const QString reason = sshReason(standardError_);
    fail(WbemError::fromCode(WbemCode::RpcUnavailable,
                             reason.isEmpty()
                                 ? QStringLiteral("the connection was lost")
                                 : QStringLiteral("the connection was lost: ") + reason));
}

void Session::fail(const WbemError& error) {
    if (failure_)
        return;
    const auto self = shared_from_this();
    failure_ = error;
    answerTimer_->stop();
    if (process_->state() != QProcess::NotRunning)
        process_->kill();
    std::deque<std::shared_ptr<Request>> pending;
    pending.swap(pending_);
    for (const std::shared_ptr<Request>& request : pending)
        request->fail(error);
}

bool Session::isStillAlive() {
    // Reads what has arrived and notices the end of ssh without waiting for either.
    if (!failure_ && process_->state() != QProcess::NotRunning)
        process_->waitForFinished(0);
    if (!failure_ && process_->state() == QProcess::NotRunning)
        processEnded();
    return !failure_;
}

void Session::waitUntil(const std::function<bool()>& done) {
    // Answers are read by the readyRead handler, and a request past its deadline, a pause too
    // long or the end of ssh fails the session through the answer timer and the finished
    // handler, all of which run in this wait.
    waitWithEvents([&] { return done() || failure_ || process_->state() == QProcess::NotRunning; });
    if (!done() && !failure_)
        processEnded();
}

void Session::list(ListingHandler handler) {
    auto request = std::make_shared<ListRequest>(pageSize_, std::move(handler));
    request->setTimeout(timeouts_.listing);
    send(listRequest(), std::move(request));
}

std::vector<ProcessFacts> Session::listNow() {
    struct Result {
        std::vector<ProcessFacts> rows;
        bool done = false;
        std::optional<WbemError> failure;
    };
    const auto result = std::make_shared<Result>();
    const auto self = shared_from_this();
    auto request = std::make_shared<ListRequest>(
        pageSize_, ListingHandler{[result](std::vector<ProcessFacts> rows) {
                                      for (ProcessFacts& row : rows)
                                          result->rows.push_back(std::move(row));
                                  },
                                  [result](const std::optional<WbemError>& failure) {
                                      result->done = true;
                                      result->failure = failure;
                                  }});
    request->setTimeout(timeouts_.answer);
    send(listRequest(), std::move(request));
    waitUntil([&] { return result->done; });
    if (result->failure)
        throw *result->failure;
    if (!result->done)
        throw failure_.value_or(malformed());
    return std::move(result->rows);
}

std::vector<qint32> Session::terminateAll(const std::vector<ListedProcess>& processes) {
    if (processes.empty())
        return {};
    const auto self = shared_from_this();
    auto request = std::make_shared<TerminateBatchRequest>(qsizetype(processes.size()));
    request->setTimeout(timeouts_.answer + timeouts_.batchGrace +
                        timeouts_.perProcess * qint64(processes.size()));
    send(terminateBatchRequest(processes), request);
    waitUntil([&] { return request->isDone(); });
    if (request->failure())
        throw *request->failure();
    if (!request->isDone())
        throw failure_.value_or(malformed());
    return request->results();
}

void Session::sendMore(const QByteArray& bytes) {
    if (failure_)
        return;
    process_->write(bytes);
    restartAnswerTimer();
}

Session::Login Session::login() {
    if (login_)
        return *login_;
    const auto self = shared_from_this();
    auto request = std::make_shared<WhoRequest>();
    request->setTimeout(timeouts_.answer);
    send(whoRequest(), request);
    waitUntil([&] { return request->isDone(); });
    if (request->failure())
        throw *request->failure();
    if (!request->isDone())
        throw failure_.value_or(malformed());
    login_ = Login{request->answer().uid(), request->answer().hasSudo()};
    return *login_;
}

std::vector<qint32> Session::terminateAllAsRoot(const std::vector<ListedProcess>& processes,
                                                const PasswordQuestion& askPassword) {
    if (processes.empty())
        return {};
    const auto self = shared_from_this();
    auto request = std::make_shared<SudoRequest>(qsizetype(processes.size()));
    SudoReader& reader = request->reader();
    request->setTimeout(timeouts_.answer + timeouts_.batchGrace +
                        timeouts_.perProcess * qint64(processes.size()));
    // Whatever sudo leaves unread of a password is skipped up to this line, by the root shell
    // before it reads the agent and by this agent before its next request.
    const QByteArray sync = sudoSyncLine();
    send(sudoRequest(sync), request);
    for (;;) {
        waitUntil(
            [&] { return request->isDone() || reader.wants() != SudoReader::Wants::Nothing; });
        if (request->isDone() || failure_)
            break;
        switch (reader.wants()) {
        case SudoReader::Wants::Password: {
            // sudo waits as long as the user is asked (up to its own passwd_timeout).
            request->holdClock();
            armAnswerTimer();
            std::optional<QByteArray> password;
            try {
                password = askPassword(reader.user());
            } catch (const WbemError& error) {
                fail(error);  // sudo would wait for a password nobody gives
                throw;
            }
            reader.handled();
            request->restartClock();
            // sudo may have given up meanwhile; then nothing is sent.
            if (failure_ || request->isDone()) {
                if (password)
                    password->fill('\0');
                break;
            }
            const std::optional<QString> unsent =
                password ? sudoPasswordProblem(*password) : QStringLiteral("cancelled");
            if (unsent) {
                if (password)
                    password->fill('\0');
                // sudo reads its password from the session: only its end stops it asking.
                const WbemError refused(WbemCode::AccessDenied, *unsent);
                fail(refused);
                throw refused;
            }
            password->append('\n');
            sendMore(*password);
            password->fill('\0');
            break;
        }
        case SudoReader::Wants::Script:
            reader.handled();
            sendMore(sync + '\n' + script());
            break;
        case SudoReader::Wants::Batch:
            reader.handled();
            sendMore(terminateBatchRequest(processes));
            break;
        case SudoReader::Wants::Nothing:
            break;
        }
    }
    if (request->failure())
        throw *request->failure();
    if (!request->isDone())
        throw failure_.value_or(malformed());
    sendMore(sync + '\n');
    if (!reader.rootAnswered()) {
        const QString said = reader.lastSudoLine();
        throw WbemError(WbemCode::AccessDenied,
                        said.isEmpty() ? QStringLiteral("sudo refused") : said);
    }
    return reader.results();
}

}  // namespace zarvik::wmi::remote
