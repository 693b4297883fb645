#include "platform/management/remote/remote_requests.h"

namespace zarvik::wmi::remote {

void Request::startClock() {
    if (deadline_.isForever())
        deadline_ = QDeadlineTimer(timeout_);
}

std::optional<FollowUp> ReadyRequest::finish() {
    done_ = true;
    return std::nullopt;
}

ListRequest::ListRequest(qint64 pageSize, ListingHandler handler)
    : pageSize_(pageSize), handler_(std::move(handler)) {}

ReadStatus ListRequest::read(QByteArray& buffer) {
    std::vector<StatRecord> records;
    const ReadStatus status = reader_.read(buffer, records);
    std::vector<ProcessFacts> rows;
    rows.reserve(records.size());
    for (StatRecord& record : records) {
        const std::optional<ProcStat> stat = parseProcStat(record.stat);
        // The kernel writes the PID of the path; anything else is not a stat file.
        if (!stat || stat->pid != record.pid)
            return ReadStatus::Malformed;
        if (!isListedProcess(*stat))
            continue;
        if (needsCmdline(*stat))
            needCmdline_.push_back(*stat);
        else
            rows.push_back(processFacts(*stat, {}, pageSize_));
    }
    if (!rows.empty())
        handler_.rows(std::move(rows));
    return status;
}

std::optional<FollowUp> ListRequest::finish() {
    if (needCmdline_.empty()) {
        handler_.done(std::nullopt);
        return std::nullopt;
    }
    QList<ProcessKey> keys;
    for (const ProcStat& stat : needCmdline_)
        keys.append(ProcessKey{stat.pid, stat.startTime});
    auto cmdlines = std::make_shared<CmdlineRequest>(pageSize_, handler_, needCmdline_);
    cmdlines->shareClockOf(*this);  // the caller waits for the listing as a whole
    return FollowUp{cmdlineRequest(keys), std::move(cmdlines)};
}

namespace {

QList<qint64> pidsOf(const std::vector<ProcStat>& processes) {
    QList<qint64> pids;
    pids.reserve(qsizetype(processes.size()));
    for (const ProcStat& stat : processes)
        pids.append(stat.pid);
    return pids;
}

}  // namespace

CmdlineRequest::CmdlineRequest(qint64 pageSize, ListingHandler handler,
                               const std::vector<ProcStat>& processes)
    : pageSize_(pageSize), handler_(std::move(handler)), reader_(pidsOf(processes)) {
    for (const ProcStat& stat : processes)
        processes_.insert(stat.pid, stat);
}

ReadStatus CmdlineRequest::read(QByteArray& buffer) {
    std::vector<CmdlineRecord> cmdlines;
    const ReadStatus status = reader_.read(buffer, cmdlines);
    std::vector<ProcessFacts> rows;
    rows.reserve(cmdlines.size());
    // The reader takes only PIDs that were asked for, each once.
    for (const CmdlineRecord& record : cmdlines)
        rows.push_back(processFacts(processes_.value(record.pid), record.cmdline, pageSize_));
    if (!rows.empty())
        handler_.rows(std::move(rows));
    return status;
}

std::optional<FollowUp> CmdlineRequest::finish() {
    handler_.done(std::nullopt);
    return std::nullopt;
}

ReadStatus TerminateRequest::read(QByteArray& buffer) {
    ReadStatus status = ReadStatus::NeedMore;
    result_ = readTerminateReply(buffer, status);
    return status;
}

}  // namespace zarvik::wmi::remote
