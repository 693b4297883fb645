#pragma once

// One SSH session to a remote computer running the agent (PROTOCOL.md): requests go out on its
// standard input and answers are read as they arrive, in order, on the thread that opened it
// (the UI thread). A session that ends, stalls, runs out of a request's time or sends a
// malformed answer or more than was asked for is dead: every request under way fails and no new
// one is accepted.

#include "platform/management/remote/remote_requests.h"
#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/remote_timeouts.h"
#include "platform/management/remote/ssh_command.h"
#include "platform/management/remote/ssh_process.h"
#include "platform/management/service/wbem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace zarvik::wmi::remote {

class Session : public std::enable_shared_from_this<Session> {
public:
    // Starts ssh, sends the script and waits for its ready line, with events flowing (see
    // event_wait.h). The time allowed stands still while the user is asked something through
    // the command's askpass helper. Throws WbemError.
    static std::shared_ptr<Session> open(const SshCommand& command, const Timeouts& timeouts = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isAlive() const { return !failure_; }
    // The same, after looking whether ssh has ended since events were last processed (the other
    // side closed the connection while nothing was read): a session that a new bind would reuse
    // is looked at with this first.
    bool isStillAlive();

    // Lists the processes: rows in order as they arrive (possibly several calls), then done
    // once, with the failure if the listing did not complete.
    void list(ListingHandler handler);

    // The same, waiting for the whole list. Throws WbemError.
    std::vector<ProcessFacts> listNow();
    // The processes that may have the name of these bytes, waiting for them all: each of them,
    // and perhaps others, whose names the caller compares (PROTOCOL.md, "N"). Throws WbemError.
    std::vector<ProcessFacts> listNamedNow(const QByteArray& name);

    // Terminates these processes together, each exactly the one with its PID and start time, in
    // one request; one TerminateResult code per process in order. Throws WbemError when the
    // session cannot carry the call.
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes);

    // Who the login is (PROTOCOL.md, "W"), asked once per session. Throws WbemError.
    struct Login {
        qint64 uid = -1;  // effective; -1 when the remote could not tell
        bool hasSudo = false;
    };
    Login login();

    // Terminates these processes as root, as terminateAll does: the agent runs once more
    // through sudo over this session for this one batch (PROTOCOL.md, "S"). When sudo wants a
    // password, askPassword is called with the user it names and gives the password (without
    // line break), which goes to sudo alone, or nothing to cancel; a cancel ends the session.
    // Throws WbemError: with sudo's own reason when it refused.
    using PasswordQuestion = std::function<std::optional<QByteArray>(const QString& user)>;
    std::vector<qint32> terminateAllAsRoot(const std::vector<ListedProcess>& processes,
                                           const PasswordQuestion& askPassword);

    // The time allowed from starting ssh to the ready line (connecting, then logging in), not
    // counting the time a question to the user is open.
    static constexpr int readyMsecs = (connectTimeoutSeconds + 10) * 1000;

private:
    explicit Session(const Timeouts& timeouts);
    void send(const QByteArray& line, std::shared_ptr<Request> request);
    void readAnswers();
    std::vector<ProcessFacts> listNowWith(const QByteArray& line, std::optional<QByteArray> name);
    void fail(const WbemError& error);
    void processEnded();
    // Waits until done() holds or the session is dead, reading answers meanwhile; the window
    // keeps painting and its timers ticking, user input is dropped.
    void waitUntil(const std::function<bool()>& done);
    // Waits until the request is done; throws its failure, or the session's when it never
    // came.
    void await(const Request& request);
    // Waits for the ready line; throws WbemError.
    void waitForReady();
    // Fails the session when a request under way is past its deadline or its answer has paused
    // too long; whether it did.
    bool failIfLate();
    // Until failIfLate would fail the session; -1: no request that counts is under way.
    qint64 msecsUntilLate() const;
    // Renews the pause (something was sent or has arrived) and arms the answer timer.
    void restartAnswerTimer();
    void armAnswerTimer();
    // More of a request under way (its answer asks for it), written as it is.
    void sendMore(const QByteArray& bytes);

    Timeouts timeouts_;
    SshProcess ssh_;
    // Deleted later: the last reference to a session may go inside one of its signals.
    QTimer* answerTimer_;  // fires when failIfLate may fail the session
    QDeadlineTimer pause_;
    bool malformed_ = false;  // the failure is a reader's verdict on the answer
    std::deque<std::shared_ptr<Request>> pending_;
    QByteArray answer_;
    std::optional<WbemError> failure_;
    qint64 pageSize_ = 0;
    std::optional<Login> login_;
};

}  // namespace zarvik::wmi::remote
