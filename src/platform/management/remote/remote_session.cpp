/*
 * Runs one conversation with a remote shell: requests are written to ssh and queued in pending_,
 * and what ssh returns gathers in answer_, from which the request at the front of the queue reads
 * its part. Answers are matched to requests by order alone, so the queue must keep the order of
 * writing. The blocking calls send a request and then wait with events flowing, so readAnswers,
 * the answer timer and the end of ssh run inside them. Trouble after the start ends in fail, which
 * sets failure_ once; from then on nothing more is sent.
 */
#include "platform/management/remote/remote_session.h"

#include "platform/management/remote/ssh_failure.h"
#include "platform/management/remote/sudo_password.h"
#include "platform/management/service/event_wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <climits>

namespace zarvik::wmi::remote {
namespace {

// More than this left in answer_ after a reader has taken what it could fails the session, so that
// an endless answer cannot grow the buffer without limit.
constexpr qsizetype maxUnread = 1024 * 1024;

// How often a wait for the ready line looks whether ssh is asking the user something.
constexpr int questionPollMsecs = 100;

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

}  // namespace

Session::Session(const Timeouts& timeouts)
    : timeouts_(timeouts), answerTimer_(new QTimer), pause_(timeouts.pause) {
    answerTimer_->setSingleShot(true);
    answerTimer_->setTimerType(Qt::PreciseTimer);  // a coarse one may fire before the deadline
}

Session::~Session() {
    answerTimer_->disconnect();
    answerTimer_->deleteLater();
}

std::shared_ptr<Session> Session::open(const SshCommand& command, const Timeouts& timeouts) {
    std::shared_ptr<Session> session(new Session(timeouts));
    // The handlers go to ssh_, a member of the session, so a strong reference in them would be a
    // circle that keeps the session alive.
    const std::weak_ptr<Session> weak = session;
    QObject::connect(session->answerTimer_, &QTimer::timeout, session->answerTimer_, [weak] {
        // The timer may fire while no request is late, for instance when its interval was cut to
        // INT_MAX; it is then armed again for what is left.
        if (auto self = weak.lock(); self && !self->failIfLate())
            self->armAnswerTimer();
    });
    SshProcess::Handlers handlers;
    handlers.output = [weak] {
        if (auto self = weak.lock())
            self->readAnswers();
    };
    handlers.finished = [weak] {
        if (auto self = weak.lock())
            self->processEnded();
    };
    if (std::optional<QString> startError = session->ssh_.start(command, std::move(handlers))) {
        SessionEnd end;
        end.started = false;
        end.startError = std::move(*startError);
        const WbemError error = bindFailure(end);
        session->failure_ = error;
        throw error;
    }
    session->waitForReady();
    return session;
}

void Session::waitForReady() {
    auto ready = std::make_shared<ReadyRequest>();
    // Queued without send, so its deadline stays at forever and the answer timer leaves it alone;
    // the loop below keeps the time.
    pending_.push_back(ready);
    ssh_.write(script());
    // The time runs only while nobody is asked anything: a password typed slowly is no
    // unanswered host.
    const auto over = [&] { return ready->isDone() || failure_ || !ssh_.isRunning(); };
    qint64 left = Session::readyMsecs;
    bool asking = ssh_.questionOpen();
    while (!over() && left > 0) {
        QElapsedTimer slice;
        slice.start();
        // With 250 ms left and no question, slices of 100, 100 and 50 ms use it up; if a question
        // opens during the second, that slice costs nothing.
        waitWithEvents(over, QDeadlineTimer(qMin<qint64>(left, questionPollMsecs)));
        // A slice in which a question was open at either end does not count.
        const bool askedBefore = asking;
        asking = ssh_.questionOpen();
        if (!askedBefore && !asking)
            left -= slice.elapsed();
    }
    if (ready->isDone() && !failure_ && ready->hasProc()) {
        pageSize_ = ready->pageSize();
        return;
    }
    if (malformed_)
        throw failure_.value_or(malformed());  // the reader's verdict, which failed the session
    SessionEnd end;
    // Both are decided before ssh is killed, since a stopped ssh would no longer look timed out.
    end.noProc = ready->isDone() && !failure_;
    end.timedOut = !end.noProc && ssh_.isRunning();
    ssh_.killAndWait();
    end.crashed = ssh_.crashed();
    end.exitCode = ssh_.exitCode();
    end.standardError = ssh_.standardError();
    // Output that was not the ready line may tell why: the last line skipped, then the part still
    // unread.
    end.standardOutput = ready->lastSkipped() + '\n' + answer_;
    const WbemError error = bindFailure(end);
    fail(error);
    throw error;
}

// On a dead session the request fails before send returns, so its handler may run inside the
// caller. Otherwise it is queued before its line is written.
void Session::send(const QByteArray& line, std::shared_ptr<Request> request) {
    if (failure_) {
        request->fail(*failure_);
        return;
    }
    request->startClock();
    pending_.push_back(std::move(request));
    ssh_.write(line);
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
        // With 8000 ms to the deadline and 3000 ms of pause left, the request has 3000 ms. The
        // smallest value over the queue counts, as one late request fails the whole session.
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
    answer_ += ssh_.readOutput();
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
        // Taken off the queue before finish runs, because finish may call handlers that send and
        // may return a follow-up, both of which append to the queue. The follow-up goes behind
        // requests already written, the order in which their answers come.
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
    // Part of an answer renews the pause too, but leaves the deadlines as they are.
    restartAnswerTimer();
}

void Session::processEnded() {
    if (failure_)
        return;
    // What ssh wrote before it ended is read first, so an answer that arrived whole still counts.
    // If that reading fails the session, its error stays, as the fail below then returns at once.
    readAnswers();
    const QString reason = sshReason(ssh_.standardError());
    fail(WbemError::fromCode(WbemCode::RpcUnavailable,
                             reason.isEmpty()
                                 ? QStringLiteral("the connection was lost")
                                 : QStringLiteral("the connection was lost: ") + reason));
}

void Session::fail(const WbemError& error) {
    if (failure_)
        return;
    const auto self = shared_from_this();
    // The order matters: failure_ is set before ssh is killed, so a finished handler that this
    // triggers returns at once, and the queue is emptied before the requests fail, so a handler
    // that calls send gets its new request failed instead of queued.
    failure_ = error;
    answerTimer_->stop();
    ssh_.kill();
    std::deque<std::shared_ptr<Request>> pending;
    pending.swap(pending_);
    for (const std::shared_ptr<Request>& request : pending)
        request->fail(error);
}

bool Session::isStillAlive() {
    // Reads what has arrived and notices the end of ssh without waiting for either.
    if (!failure_)
        ssh_.noticeEnd();
    if (!failure_ && !ssh_.isRunning())
        processEnded();
    return !failure_;
}

void Session::waitUntil(const std::function<bool()>& done) {
    // Answers are read by the readyRead handler, and a request past its deadline, a pause too
    // long or the end of ssh fails the session through the answer timer and the finished
    // handler, all of which run in this wait.
    waitWithEvents([&] { return done() || failure_ || !ssh_.isRunning(); });
    // The wait may end on a stopped ssh before its finished handler has run; the end is handled
    // here, and the last output read then may still complete the request.
    if (!done() && !failure_)
        processEnded();
}

// Does not wait: rows and the outcome reach the handler later, or before the return when the
// session is already dead.
void Session::list(ListingHandler handler) {
    auto request = std::make_shared<ListRequest>(pageSize_, std::move(handler));
    request->setTimeout(timeouts_.listing);
    send(listRequest(), std::move(request));
}

void Session::await(const Request& request) {
    waitUntil([&] { return request.isDone(); });
    if (const std::optional<WbemError>& failure = request.failure(); failure.has_value())
        throw *failure;
    if (!request.isDone())
        throw failure_.value_or(malformed());
}

std::vector<ProcessFacts> Session::listNow() {
    return listNowWith(listRequest(), std::nullopt);
}

std::vector<ProcessFacts> Session::listNamedNow(const QByteArray& name) {
    return listNowWith(namedListRequest(name), name);
}

std::vector<ProcessFacts> Session::listNowWith(const QByteArray& line,
                                               std::optional<QByteArray> name) {
    // One vector for the listing and the full names that follow it, which go to the same handler.
    // The done callback is empty because await reports a failure by throwing.
    const auto rows = std::make_shared<std::vector<ProcessFacts>>();
    const auto self = shared_from_this();
    auto request =
        std::make_shared<ListRequest>(pageSize_,
                                      ListingHandler{[rows](std::vector<ProcessFacts> more) {
                                                         for (ProcessFacts& row : more)
                                                             rows->push_back(std::move(row));
                                                     },
                                                     [](const std::optional<WbemError>&) {}},
                                      maxListingBytes, std::move(name));
    request->setTimeout(timeouts_.answer);
    send(line, request);
    await(*request);
    return std::move(*rows);
}

std::vector<qint32> Session::terminateAll(const std::vector<ListedProcess>& processes) {
    if (processes.empty())
        return {};
    const auto self = shared_from_this();
    auto request = std::make_shared<TerminateBatchRequest>(qsizetype(processes.size()));
    // The time grows with the batch: 50 processes get the answer time, the grace and 50 times
    // perProcess.
    request->setTimeout(timeouts_.answer + timeouts_.batchGrace +
                        timeouts_.perProcess * qint64(processes.size()));
    send(terminateBatchRequest(processes), request);
    await(*request);
    return request->results();
}

void Session::sendMore(const QByteArray& bytes) {
    if (failure_)
        return;
    ssh_.write(bytes);
    restartAnswerTimer();
}

Session::Login Session::login() {
    // Set only after a complete answer; later calls are served from it without a request, even if
    // the session has failed since.
    if (login_)
        return *login_;
    const auto self = shared_from_this();
    auto request = std::make_shared<WhoRequest>();
    request->setTimeout(timeouts_.answer);
    send(whoRequest(), request);
    await(*request);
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
    // Each round serves one want of the reader: a password as often as sudo asks, the script for
    // the root shell, then the batch. The loop ends when the request is done or the session has
    // failed, and await below turns a failure into a throw.
    for (;;) {
        waitUntil(
            [&] { return request->isDone() || reader.wants() != SudoReader::Wants::Nothing; });
        if (request->isDone() || failure_)
            break;
        switch (reader.wants()) {
        case SudoReader::Wants::Password: {
            // sudo waits as long as the user is asked (up to its own passwd_timeout).
            request->holdClock();
            // With the deadline at forever, msecsUntilLate skips this request, pause included, and
            // the timer stops unless another request counts.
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
                // This leaves the switch only; the head of the loop then sees the end or the
                // failure.
                break;
            }
            // No password means the user cancelled; one that was given is checked by
            // sudoPasswordProblem, whose text, if any, becomes the reason thrown.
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
            // The sync line goes ahead of the script, so that the skipping stops just before the
            // script's first line.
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
    await(*request);
    // Sent after a refusal too, which is only looked at below: this agent skips its input up to
    // the sync line in either case.
    sendMore(sync + '\n');
    if (!reader.rootAnswered()) {
        const QString said = reader.lastSudoLine();
        throw WbemError(WbemCode::AccessDenied,
                        said.isEmpty() ? QStringLiteral("sudo refused") : said);
    }
    return reader.results();
}

}  // namespace zarvik::wmi::remote
