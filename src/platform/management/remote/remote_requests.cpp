/*
 * Follows requests to their end and turns listing replies into ProcessFacts rows for a handler. A
 * listing takes one or two steps: ListRequest reads the stat and statm records, hands over rows
 * whose names are settled and holds back the rest, for which its finish returns a CmdlineRequest
 * as follow-up. Both steps use the same handler and clock, and the second starts from the budget
 * the first has used.
 */
#include "platform/management/remote/remote_requests.h"

namespace zarvik::wmi::remote {

void Request::startClock() {
    // A deadline that is already running is kept, so a repeated call does not extend the time.
    if (deadline_.isForever())
        deadline_ = QDeadlineTimer(timeout_);
}

std::optional<FollowUp> Request::finish() {
    finished_ = true;
    std::optional<FollowUp> next = finished();
    // The caller gets the follow-up to run, while this request keeps it too, so that isDone and
    // failure can answer for the whole chain.
    if (next)
        followUp_ = next->second;
    return next;
}

void Request::fail(const WbemError& error) {
    failure_ = error;
    failed(error);
}

// A failure ends the request at once; success counts only when the follow-up is done as well. A
// listing with three names still to complete is not done until its CmdlineRequest is.
bool Request::isDone() const {
    return failure_.has_value() || (finished_ && (!followUp_ || followUp_->isDone()));
}

const std::optional<WbemError>& Request::failure() const {
    if (!failure_ && followUp_)
        return followUp_->failure();
    return failure_;
}

ListingPart::ListingPart(qint64 pageSize, ListingHandler handler, ListingBudget budget)
    : pageSize_(pageSize), handler_(std::move(handler)), budget_(budget) {}

// Charges the budget for the name alone. The fixed cost of the row was charged in
// ListRequest::read, also for rows held back, so CmdlineRequest must not add it again.
void ListingPart::addRow(std::vector<ProcessFacts>& rows, const ProcStat& stat,
                         QByteArrayView cmdline, qint64 residentPages) {
    rows.push_back(processFacts(stat, cmdline, residentPages, pageSize_));
    budget_.rowBytes += qint64(rows.back().name.size()) * listingNameUnitBytes;
}

void ListingPart::hand(std::vector<ProcessFacts> rows) {
    if (!rows.empty())
        handler_.rows(std::move(rows));
}

std::optional<FollowUp> ListingPart::finished() {
    handler_.done(std::nullopt);
    return std::nullopt;
}

ListRequest::ListRequest(qint64 pageSize, ListingHandler handler, qint64 memoryLimit,
                         std::optional<QByteArray> name)
    : ListingPart(pageSize, std::move(handler), ListingBudget{memoryLimit}),
      name_(std::move(name)) {}

ReadStatus ListRequest::read(QByteArray& buffer) {
    std::vector<StatRecord> records;
    const ReadStatus status = reader_.read(buffer, records);
    budget_.pathBytes = qint64(reader_.paths()) * listingPathBytes;
    if (budget_.exceeded())
        return ReadStatus::TooLarge;
    // Rows are handed over only after every record of this call has passed. A malformed or
    // oversized one returns early and drops this call's rows, though those of earlier calls have
    // already reached the handler.
    std::vector<ProcessFacts> rows;
    rows.reserve(records.size());
    for (StatRecord& record : records) {
        ListingDecision decision = decideListing(record.pid, record.stat);
        if (decision.verdict == ListingDecision::NotStat)
            return ReadStatus::Malformed;
        std::optional<qint64> residentPages;
        if (record.statm) {
            residentPages = parseStatmResident(*record.statm);
            if (!residentPages)
                return ReadStatus::Malformed;
        }
        // Without statm the process had ended before it was read, and is left out.
        if (decision.verdict != ListingDecision::Listed || !residentPages)
            continue;
        // Without a wanted name, the stat file decides: a 9-byte comm is complete, a 15-byte one
        // may be cut and waits. With one, a waiting process is only a possible match; its full
        // name is not compared again here, so the caller must still filter the rows.
        const NameCandidate candidate =
            name_ ? nameCandidate(decision.stat, *name_)
                  : (decision.needsCmdline ? NameCandidate::NeedsCmdline : NameCandidate::Yes);
        if (candidate == NameCandidate::No)
            continue;
        // A row waiting for its full name counts now; its name, when it comes.
        budget_.rowBytes += listingRowBytes;
        if (candidate == NameCandidate::NeedsCmdline)
            needCmdline_.push_back(PendingProcess{std::move(decision.stat), *residentPages});
        else
            addRow(rows, decision.stat, {}, *residentPages);
        if (budget_.exceeded())
            return ReadStatus::TooLarge;
    }
    hand(std::move(rows));
    return status;
}

// Reports the end to the handler only when no process waits for its cmdline; otherwise more rows
// are to come, and the report is left to the follow-up.
std::optional<FollowUp> ListRequest::finished() {
    if (needCmdline_.empty())
        return ListingPart::finished();
    std::vector<ListedProcess> keys;
    keys.reserve(needCmdline_.size());
    for (const PendingProcess& process : needCmdline_)
        keys.push_back(ListedProcess{process.stat.pid, process.stat.startTime});
    auto cmdlines = std::make_shared<CmdlineRequest>(pageSize_, handler_, needCmdline_, budget_);
    cmdlines->shareClockOf(*this);  // the caller waits for the listing as a whole
    return FollowUp{cmdlineRequest(keys), std::move(cmdlines)};
}

namespace {

QList<qint64> pidsOf(const std::vector<PendingProcess>& processes) {
    QList<qint64> pids;
    pids.reserve(qsizetype(processes.size()));
    for (const PendingProcess& process : processes)
        pids.append(process.stat.pid);
    return pids;
}

}  // namespace

CmdlineRequest::CmdlineRequest(qint64 pageSize, ListingHandler handler,
                               const std::vector<PendingProcess>& processes, ListingBudget budget)
    : ListingPart(pageSize, std::move(handler), budget), reader_(pidsOf(processes)) {
    for (const PendingProcess& process : processes)
        processes_.insert(process.stat.pid, process);
}

ReadStatus CmdlineRequest::read(QByteArray& buffer) {
    std::vector<CmdlineRecord> cmdlines;
    const ReadStatus status = reader_.read(buffer, cmdlines);
    std::vector<ProcessFacts> rows;
    rows.reserve(cmdlines.size());
    // The reader takes only PIDs that were asked for, each once.
    for (const CmdlineRecord& record : cmdlines) {
        // An unknown PID would give a default-made process here, not an error, so this relies on
        // the reader's check. A waiting process for which no record arrives gets no row.
        const PendingProcess process = processes_.value(record.pid);
        addRow(rows, process.stat, record.cmdline, process.residentPages);
        if (budget_.exceeded())
            return ReadStatus::TooLarge;
    }
    hand(std::move(rows));
    return status;
}

}  // namespace zarvik::wmi::remote
