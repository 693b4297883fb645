#pragma once

// The requests a session sends (PROTOCOL.md), each reading its own answer: the ready line, the
// listing ("L", or "N" for the processes of one name) and the cmdlines that follow it for the
// processes whose name the kernel may have cut ("C"), a batch of terminations ("k" ... "K"),
// who the login is ("W"), and the agent once more as root for one batch ("S").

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
    // Once, when the answer is complete; may ask for one more request, which this one then
    // waits for.
    std::optional<FollowUp> finish();
    // Once, instead of finish, when the session fails first.
    void fail(const WbemError& error);

    // Whether the answer, and that of the request it asked for, is complete, or one of them
    // failed.
    bool isDone() const;
    // Why this request or the one it asked for failed; nothing while neither did.
    const std::optional<WbemError>& failure() const;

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

protected:
    // What finish and fail do beyond the bookkeeping.
    virtual std::optional<FollowUp> finished() { return std::nullopt; }
    virtual void failed(const WbemError& /*error*/) {}

private:
    std::chrono::milliseconds timeout_ = Timeouts{}.answer;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    bool finished_ = false;
    std::optional<WbemError> failure_;
    std::shared_ptr<const Request> followUp_;
};

class ReadyRequest : public Request {
public:
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }

    bool hasProc() const { return reader_.hasProc(); }
    qint64 pageSize() const { return reader_.pageSize(); }
    const QByteArray& lastSkipped() const { return reader_.lastSkipped(); }

private:
    ReadyReader reader_;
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

// What the listing and the full names that follow it share: their rows go to one handler as
// they are read, counted against one budget, and the listing is done when the last of them is.
class ListingPart : public Request {
protected:
    ListingPart(qint64 pageSize, ListingHandler handler, ListingBudget budget);
    // The row of a process whose name is known now, counted against the budget.
    void addRow(std::vector<ProcessFacts>& rows, const ProcStat& stat, QByteArrayView cmdline,
                qint64 residentPages);
    // The rows read so far, to the handler.
    void hand(std::vector<ProcessFacts> rows);
    std::optional<FollowUp> finished() override;
    void failed(const WbemError& error) override { handler_.done(error); }

    qint64 pageSize_;
    ListingHandler handler_;
    ListingBudget budget_;
};

// The answer of "L", or of "N" for the processes of one name: given the name's bytes, the rows
// of processes that cannot have it are left out, and only those whose kernel name it may
// continue wait for their full names.
class ListRequest : public ListingPart {
public:
    ListRequest(qint64 pageSize, ListingHandler handler, qint64 memoryLimit = maxListingBytes,
                std::optional<QByteArray> name = std::nullopt);
    ReadStatus read(QByteArray& buffer) override;

protected:
    std::optional<FollowUp> finished() override;

private:
    ListingReader reader_;
    std::optional<QByteArray> name_;
    std::vector<PendingProcess> needCmdline_;
};

// Each process's row goes out as its cmdline arrives, which is dropped then; a process without
// an answer had ended by then and is not listed.
class CmdlineRequest : public ListingPart {
public:
    CmdlineRequest(qint64 pageSize, ListingHandler handler,
                   const std::vector<PendingProcess>& processes, ListingBudget budget = {});
    ReadStatus read(QByteArray& buffer) override;

private:
    QHash<qint64, PendingProcess> processes_;
    CmdlineReader reader_;
};

class TerminateBatchRequest : public Request {
public:
    explicit TerminateBatchRequest(qsizetype count) : reader_(count) {}
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }

    const std::vector<qint32>& results() const { return reader_.results(); }

private:
    TerminateReader reader_;
};

class WhoRequest : public Request {
public:
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }

    const WhoReader& answer() const { return reader_; }

private:
    WhoReader reader_;
};

// The agent once more as root for one batch; the session sends what the reader wants as it
// comes (Session::terminateAllAsRoot).
class SudoRequest : public Request {
public:
    explicit SudoRequest(qsizetype count) : reader_(count) {}
    ReadStatus read(QByteArray& buffer) override { return reader_.read(buffer); }

    SudoReader& reader() { return reader_; }

private:
    SudoReader reader_;
};

}  // namespace zarvik::wmi::remote
