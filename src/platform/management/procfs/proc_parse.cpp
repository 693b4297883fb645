/*
 * Turns the bytes of a process's stat, statm and cmdline into checked facts, without reading any
 * file itself. decideListing parses a stat and tells the caller whether the process is listed and
 * whether its cmdline is needed; nameCandidate answers the similar question for a search by name.
 * processFacts then joins stat, cmdline and resident pages into one result. needsCmdline holds the
 * rule for names the kernel may have cut, and listing and search both rely on it.
 */
#include "platform/management/procfs/proc_parse.h"

#include "platform/text/byte_text.h"
#include "platform/text/decimal_number.h"

#include <limits>
#include <string.h>

namespace zarvik::wmi {
namespace {

constexpr quint64 kernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr qsizetype truncatedCommLength = 15;     // TASK_COMM_LEN - 1

// Reads the space-separated fields after the name, one at a time, never past the end.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView rest) : rest_(rest) {}

    // Expects exactly one blank before a field and leaves the one after it for the next call. Two
    // blanks in a row, a line break or the end of the data give nothing.
    std::optional<QByteArrayView> next() {
        if (rest_.isEmpty() || rest_.front() != ' ')
            return std::nullopt;
        rest_ = rest_.sliced(1);
        qsizetype end = 0;
        while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != '\n')
            ++end;
        if (end == 0)
            return std::nullopt;
        const QByteArrayView field = rest_.first(end);
        rest_ = rest_.sliced(end);
        return field;
    }

    bool skip(int count) {
        for (int i = 0; i < count; ++i) {
            if (!next())
                return false;
        }
        return true;
    }

private:
    QByteArrayView rest_;
};

// A field the kernel writes as an unsigned number, or as a signed one.
std::optional<quint64> unsignedField(std::optional<QByteArrayView> field) {
    return field ? text::parseDecimal<quint64>(*field) : std::nullopt;
}
std::optional<qint64> signedField(std::optional<QByteArrayView> field) {
    return field ? text::parseSignedDecimal(*field) : std::nullopt;
}

// A name of exactly 15 bytes may be whole or cut, and stat alone cannot tell which; a shorter one
// is certainly whole.
bool needsCmdline(const ProcStat& stat) {
    return stat.comm.size() == truncatedCommLength;
}

}  // namespace

// The name may hold any byte, ')' and line breaks included, so the fields start after the
// last ')'.
std::optional<ProcStat> parseProcStat(QByteArrayView data) {
    const qsizetype open = data.indexOf('(');
    // In "7 (a) b) S" the name is "a) b", which a search for the first ')' would cut to "a".
    const void* last = data.isEmpty() ? nullptr : ::memrchr(data.data(), ')', data.size());
    const qsizetype close = last ? static_cast<const char*>(last) - data.data() : -1;
    // The '(' needs at least one digit and a blank before it, hence position 2 or later.
    if (open < 2 || close < open || data[open - 1] != ' ')
        return std::nullopt;

    ProcStat stat;
    const auto pid = text::parseDecimal<qint64>(data.first(open - 1));
    if (!pid || *pid <= 0)
        return std::nullopt;
    stat.pid = *pid;
    stat.comm = data.sliced(open + 1, close - open - 1).toByteArray();

    // Starts at the blank after ')', which next() expects to find.
    FieldReader fields(data.sliced(close + 1));
    const auto state = fields.next();  // field 3
    if (!state || state->size() != 1)
        return std::nullopt;
    stat.state = state->front();
    // Reads and skips must add up: 1 + 5 + 1 + 8 + 1 + 3 + 1 makes the 20 fields from 3 to 22.
    // Changing one count shifts every later field without an error, as most are plain numbers.
    if (!fields.skip(5))  // fields 4 to 8
        return std::nullopt;
    const auto flags = unsignedField(fields.next());  // field 9
    if (!flags || !fields.skip(8))                    // fields 10 to 17
        return std::nullopt;
    const auto priority = signedField(fields.next());  // field 18
    if (!priority || !fields.skip(3))                  // fields 19 to 21
        return std::nullopt;
    const auto startTime = unsignedField(fields.next());  // field 22
    if (!startTime)
        return std::nullopt;

    stat.flags = *flags;
    stat.priority = *priority;
    stat.startTime = *startTime;
    return stat;
}

bool isListedProcess(const ProcStat& stat) {
    // Z: a zombie, ended and waiting for its parent; X: dead, about to vanish.
    return (stat.flags & kernelThreadFlag) == 0 && stat.state != 'Z' && stat.state != 'X';
}

ListingDecision decideListing(qint64 pid, QByteArrayView statData) {
    ListingDecision decision;
    std::optional<ProcStat> stat = parseProcStat(statData);
    // The kernel writes the PID of the path; anything else is not that process's stat file.
    if (!stat || stat->pid != pid)
        return decision;
    decision.stat = std::move(*stat);
    if (!isListedProcess(decision.stat)) {
        decision.verdict = ListingDecision::NotListed;
        return decision;
    }
    decision.verdict = ListingDecision::Listed;
    decision.needsCmdline = needsCmdline(decision.stat);
    return decision;
}

// Takes the resident pages from field 2, but checks all seven fields, so a file cut short or with
// extra fields gives nothing instead of a plausible number.
std::optional<qint64> parseStatmResident(QByteArrayView data) {
    if (data.endsWith('\n'))
        data.chop(1);
    std::optional<qint64> resident;
    for (int field = 1; field <= 7; ++field) {
        // The seventh field has to reach to the end of the data, so anything after it lands in the
        // number and is parsed with it.
        const qsizetype end = field < 7 ? data.indexOf(' ') : data.size();
        if (end < 0)
            return std::nullopt;
        const auto value = text::parseDecimal<quint64>(data.first(end));
        if (!value)
            return std::nullopt;
        if (field == 2) {
            if (*value > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            resident = qint64(*value);
        }
        // After the last field end + 1 lies past the data, and qMin keeps the slice in range.
        data = data.sliced(qMin(end + 1, data.size()));
    }
    return resident;
}

// The result is a view into stat or cmdline, so both must outlive it. For the name
// "systemd-journal" and the argument "/usr/lib/systemd/systemd-journald" it is "systemd-journald".
QByteArrayView processNameBytes(const ProcStat& stat, QByteArrayView cmdline) {
    if (!needsCmdline(stat))
        return stat.comm;
    const qsizetype nul = cmdline.indexOf('\0');
    const QByteArrayView first = nul < 0 ? cmdline : cmdline.first(nul);
    // Without a '/' lastIndexOf gives -1, and the slice from 0 keeps the whole argument.
    const QByteArrayView base = first.sliced(first.lastIndexOf('/') + 1);
    // The argument is trusted only when it continues the kernel's name. A process can put other
    // text there, and for a script it may name the interpreter.
    if (base.size() > stat.comm.size() && base.startsWith(stat.comm))
        return base;
    return stat.comm;
}

NameCandidate nameCandidate(const ProcStat& stat, QByteArrayView name) {
    if (!needsCmdline(stat))
        return name == QByteArrayView(stat.comm) ? NameCandidate::Yes : NameCandidate::No;
    // Even a name equal to the 15 bytes needs the cmdline, which may show that the real name is
    // longer.
    return name.startsWith(stat.comm) ? NameCandidate::NeedsCmdline : NameCandidate::No;
}

QString processName(const ProcStat& stat, QByteArrayView cmdline) {
    return text::decodeBytes(processNameBytes(stat, cmdline));
}

ProcessFacts processFacts(const ProcStat& stat, QByteArrayView cmdline, qint64 residentPages,
                          qint64 pageSize) {
    ProcessFacts facts;
    facts.pid = stat.pid;
    facts.name = processName(stat, cmdline);
    facts.priority = stat.priority;
    facts.startTime = stat.startTime;
    facts.workingSetSize = residentBytesOf(residentPages, pageSize);
    return facts;
}

std::optional<quint64> residentBytesOf(qint64 residentPages, qint64 pageSize) {
    // Dividing first avoids an overflow in the product, and pageSize > 0 must be tested before
    // that division. 25 pages of 4096 give 102400 bytes; a negative count gives nothing.
    if (residentPages >= 0 && pageSize > 0 &&
        residentPages <= std::numeric_limits<qint64>::max() / pageSize)
        return quint64(residentPages) * quint64(pageSize);
    return std::nullopt;
}

}  // namespace zarvik::wmi
