#include "platform/management/remote/remote_requests.h"

#include <QHash>

namespace zarvik::wmi::remote {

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
    return FollowUp{cmdlineRequest(keys),
                    std::make_shared<CmdlineRequest>(pageSize_, handler_, std::move(needCmdline_))};
}

CmdlineRequest::CmdlineRequest(qint64 pageSize, ListingHandler handler,
                               std::vector<ProcStat> processes)
    : pageSize_(pageSize), handler_(std::move(handler)), processes_(std::move(processes)) {}

// A process without an answer had ended by then, and is not listed.
std::optional<FollowUp> CmdlineRequest::finish() {
    QHash<qint64, QByteArray> byPid;
    for (CmdlineRecord& record : cmdlines_)
        byPid.insert(record.pid, record.cmdline);
    std::vector<ProcessFacts> rows;
    for (const ProcStat& stat : processes_) {
        const auto cmdline = byPid.constFind(stat.pid);
        if (cmdline != byPid.constEnd())
            rows.push_back(processFacts(stat, *cmdline, pageSize_));
    }
    if (!rows.empty())
        handler_.rows(std::move(rows));
    handler_.done(std::nullopt);
    return std::nullopt;
}

ReadStatus TerminateRequest::read(QByteArray& buffer) {
    ReadStatus status = ReadStatus::NeedMore;
    result_ = readTerminateReply(buffer, status);
    return status;
}

}  // namespace zarvik::wmi::remote
