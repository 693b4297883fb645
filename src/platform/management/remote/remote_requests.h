#pragma once

// The requests a session sends (PROTOCOL.md), each reading its own answer: the ready line, a
// listing (with the cmdline of the processes whose name the kernel may have cut), and a batch of
// terminations.

#include "platform/management/procfs/proc_parse.h"
#include "platform/management/remote/remote_script.h"
#include "platform/management/remote/remote_stream.h"
#include "platform/management/remote/remote_timeouts.h"
#include "platform/management/service/wbem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvik::wmi::remote {

class Request;

// A request line and the request that reads its answer.
using FollowUp = std::pair<QByteArray, std::shared_ptr<Request>>;

class Request {
public:
    virtual ~Request() = default;
    // Reads the answer from the front of buffer as far as it has arrived.
    virtual ReadStatus read(QByteArray& buffer) = 0;
    // Once, when the answer is complete; may ask for one more request.
    virtual std::optional<FollowUp> finish() { return std::nullopt; }
    // Once, instead of finish, when the session fails first.
    virtual void fail(const WbemError& error) = 0;

    // The time the whole answer may take from the moment the request is sent; the bytes of the
    // answer do not extend it. Set before sending.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // As the request is sent: its clock starts, unless it shares the clock of the request it
    // follows up.
    void startClock();
    void shareClockOf(const Request& first) { deadline_ = first.deadline_; }
    // While the user is asked something the answer waits for: the time stands still, and
    // starts again in full once the answer is sent.
    void holdClock() { deadline_ = QDeadlineTimer(QDeadlineTimer::Forever); }
    void restartClock() { deadline_ = QDeadlineTimer(timeout_); }
    // Forever until sent.
    QDeadlineTimer deadline() const { return deadline_; }

private:
    std::chrono::milliseconds timeout_ = Timeouts{}.answer;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
};

class ReadyRequest : public Request {
public:
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }
    std::optional<FollowUp> finish() override;
    void fail(const WbemError& error) override { failure_ = error; }

    bool isDone() const { return done_ || failure_.has_value(); }
    bool hasProc() const { return reader_.hasProc(); }
    qint64 pageSize() const { return reader_.pageSize(); }
    const QByteArray& lastSkipped() const { return reader_.lastSkipped(); }

private:
    ReadyReader reader_;
    bool done_ = false;
    std::optional<WbemError> failure_;
};

struct ListingHandler {
    std::function<void(std::vector<ProcessFacts>)> rows;
    std::function<void(const std::optional<WbemError>&)> done;
};

// A listed process whose name waits for its cmdline.
struct PendingProcess {
    ProcStat stat;
    qint64 residentPages = 0;
};

// What one listing has taken of the memory it may take (maxListingBytes), counted as its rows
// are read; shared by the listing and the full names that follow it.
struct ListingBudget {
    qint64 limit = maxListingBytes;
    qint64 rowBytes = 0;  // the listed processes and their names so far
    qint64 pathBytes = 0;
    bool exceeded() const { return rowBytes + pathBytes > limit; }
};

class ListRequest : public Request {
public:
    ListRequest(qint64 pageSize, ListingHandler handler, qint64 memoryLimit = maxListingBytes);
    ReadStatus read(QByteArray& buffer) override;
    std::optional<FollowUp> finish() override;
    void fail(const WbemError& error) override { handler_.done(error); }

private:
    qint64 pageSize_;
    ListingHandler handler_;
    ListingReader reader_;
    ListingBudget budget_;
    std::vector<PendingProcess> needCmdline_;
};

// Each process's row goes out as its cmdline arrives, which is dropped then; a process without
// an answer had ended by then and is not listed.
class CmdlineRequest : public Request {
public:
    CmdlineRequest(qint64 pageSize, ListingHandler handler,
                   const std::vector<PendingProcess>& processes, ListingBudget budget = {});
    ReadStatus read(QByteArray& buffer) override;
    std::optional<FollowUp> finish() override;
    void fail(const WbemError& error) override { handler_.done(error); }

private:
    qint64 pageSize_;
    ListingHandler handler_;
    ListingBudget budget_;
    QHash<qint64, PendingProcess> processes_;
    CmdlineReader reader_;
};

class TerminateBatchRequest : public Request {
public:
    explicit TerminateBatchRequest(qsizetype count) : reader_(count) {}
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }
    void fail(const WbemError& error) override { failure_ = error; }

    bool isDone() const { return reader_.isDone() || failure_.has_value(); }
    const std::vector<qint32>& results() const { return reader_.results(); }
    const std::optional<WbemError>& failure() const { return failure_; }

private:
    TerminateReader reader_;
    std::optional<WbemError> failure_;
};

class WhoRequest : public Request {
public:
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }
    std::optional<FollowUp> finish() override {
        done_ = true;
        return std::nullopt;
    }
    void fail(const WbemError& error) override { failure_ = error; }

    bool isDone() const { return done_ || failure_.has_value(); }
    const WhoReader& answer() const { return reader_; }
    const std::optional<WbemError>& failure() const { return failure_; }

private:
    WhoReader reader_;
    bool done_ = false;
    std::optional<WbemError> failure_;
};

// The agent once more as root for one batch; the session sends what the reader wants as it
// comes (Session::terminateAllAsRoot).
class SudoRequest : public Request {
public:
    explicit SudoRequest(qsizetype count) : reader_(count) {}
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }
    void fail(const WbemError& error) override { failure_ = error; }

    SudoReader& reader() { return reader_; }
    bool isDone() const { return reader_.isDone() || failure_.has_value(); }
    const std::optional<WbemError>& failure() const { return failure_; }

private:
    SudoReader reader_;
    std::optional<WbemError> failure_;
};

}  // namespace zarvik::wmi::remote
