/*
 * Parses the agent's answers piece by piece as bytes arrive. A reader is called with the same
 * buffer again and again: it takes complete lines or records off the front, keeps its progress in
 * its own fields, and returns NeedMore while the answer is unfinished. Done leaves whatever
 * follows the answer in the buffer for the next request. Malformed means that the text breaks the
 * format, Excess that it goes beyond what was asked for or a bound. SudoReader hands single lines
 * to the ready and termination readers, so their rules hold for the root agent as well.
 */
#include "platform/management/remote/remote_stream.h"

#include "platform/management/service/wbem.h"
#include "platform/text/byte_text.h"
#include "platform/text/decimal_number.h"

#include <limits>

namespace zarvik::wmi::remote {
namespace {

// The bounds of PROTOCOL.md.
constexpr qsizetype maxLine = 4096;
constexpr qsizetype maxSkipped = 64 * 1024;
constexpr qsizetype maxNameWindow = 64;  // "(" to ")" in a stat file
constexpr qsizetype maxStat = 4096;
constexpr qsizetype maxStatm = 256;  // with its line break; seven 20-digit numbers take 146

// The next line without its line break, taken from the buffer; nothing when it has not fully
// arrived. tooLong is set when no line break comes within maxLine bytes.
std::optional<QByteArray> takeLine(QByteArray& buffer, bool& tooLong) {
    // A line of exactly 4096 bytes still passes. Without a line break, more than 4096 bytes must
    // have gathered before the line counts as too long, and until then the caller waits. In both
    // cases the buffer is left as it was.
    const qsizetype end = buffer.indexOf('\n');
    tooLong = end < 0 ? buffer.size() > maxLine : end > maxLine;
    if (end < 0 || tooLong)
        return std::nullopt;
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

std::optional<qint64> pidOfPath(QByteArrayView line) {
    if (!line.startsWith("/proc/") || !line.endsWith("/stat"))
        return std::nullopt;
    const auto pid = text::parseDecimal<qint64>(line.sliced(6, line.size() - 11), pidMaxLimit);
    if (!pid || *pid == 0)
        return std::nullopt;
    return pid;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One line of od -An -tx1: one or more pairs of lower-case hex digits, each after a blank.
ReadStatus appendHexLine(QByteArrayView line, QByteArray& bytes) {
    if (line.isEmpty() || line.size() % 3 != 0)
        return ReadStatus::Malformed;
    // The line " 61 0a" is two groups of three and appends the bytes 0x61 and 0x0a.
    for (qsizetype i = 0; i < line.size(); i += 3) {
        const int high = hexDigit(line[i + 1]);
        const int low = hexDigit(line[i + 2]);
        if (line[i] != ' ' || high < 0 || low < 0)
            return ReadStatus::Malformed;
        // The limit is on the whole cmdline, since bytes carries over from line to line.
        if (bytes.size() >= maxCmdlineBytes)
            return ReadStatus::Excess;
        bytes.append(char(high * 16 + low));
    }
    return ReadStatus::Done;
}

}  // namespace

ReadStatus ReadyReader::read(QByteArray& buffer) {
    for (;;) {
        bool tooLong = false;
        const std::optional<QByteArray> line = takeLine(buffer, tooLong);
        if (!line)
            return tooLong || skipped_ + buffer.size() > maxSkipped ? ReadStatus::Malformed
                                                                    : ReadStatus::NeedMore;
        if (*line == "ZARVIK-NOPROC") {
            hasProc_ = false;
            return ReadStatus::Done;
        }
        if (line->startsWith("ZARVIK-READY 1 ")) {
            // The prefix takes 15 bytes, so "ZARVIK-READY 1 4096" gives a page size of 4096.
            const auto page = text::parseDecimal<qint64>(QByteArrayView(*line).sliced(15), 1 << 30);
            if (!page)
                return ReadStatus::Malformed;
            hasProc_ = true;
            pageSize_ = *page;
            return ReadStatus::Done;
        }
        skipped_ += line->size() + 1;
        // Kept for the report when the ready line does not come: the session puts it into what it
        // gives bindFailure.
        if (!line->trimmed().isEmpty())
            lastSkipped_ = *line;
        if (skipped_ > maxSkipped)
            return ReadStatus::Malformed;
    }
}

// A step that returns Done has consumed input or moved to another state, and the loop goes on.
// NeedMore or an error leaves it, with state_ still naming the step to resume when more has
// arrived.
ReadStatus ListingReader::read(QByteArray& buffer, std::vector<StatRecord>& records) {
    for (;;) {
        ReadStatus status = ReadStatus::Done;
        switch (state_) {
        case State::Header:
            status = readHeader(buffer);
            break;
        case State::Paths:
            status = readPath(buffer);
            break;
        case State::Records:
            status = readRecord(buffer);
            break;
        case State::Statm:
            status = readStatm(buffer, records);
            break;
        case State::Finished:
            return ReadStatus::Done;
        }
        if (status != ReadStatus::Done)
            return status;
    }
}

// "B COUNT" starts a batch, "E" ends the answer. Done means: a line was read.
ReadStatus ListingReader::readHeader(QByteArray& buffer) {
    bool tooLong = false;
    const std::optional<QByteArray> line = takeLine(buffer, tooLong);
    if (!line)
        return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
    if (*line == "E") {
        state_ = State::Finished;
        return ReadStatus::Done;
    }
    if (!line->startsWith("B "))
        return ReadStatus::Malformed;
    const auto count = text::parseDecimal<qint64>(QByteArrayView(*line).sliced(2));
    if (!count || *count == 0)
        return ReadStatus::Malformed;
    // The bound is on the sum over all batches. Subtracting keeps the test from overflowing,
    // however large the count sent.
    if (*count > pidMaxLimit - paths_)
        return ReadStatus::Excess;
    paths_ += *count;
    batch_.clear();
    next_ = 0;
    pathsLeft_ = *count;
    state_ = State::Paths;
    return ReadStatus::Done;
}

ReadStatus ListingReader::readPath(QByteArray& buffer) {
    bool tooLong = false;
    const std::optional<QByteArray> line = takeLine(buffer, tooLong);
    if (!line)
        return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
    const auto pid = pidOfPath(*line);
    // seen_ spans all batches, so a PID may be listed only once per answer.
    if (!pid || seen_.contains(*pid))
        return ReadStatus::Malformed;
    seen_.insert(*pid);
    batch_.append(*pid);
    if (--pathsLeft_ == 0)
        state_ = State::Records;
    return ReadStatus::Done;
}

ReadStatus ListingReader::readRecord(QByteArray& buffer) {
    if (buffer.isEmpty())
        return ReadStatus::NeedMore;
    // Records are not counted, as a listed process may have ended before its stat was read. A
    // digit tells a record from a header, whose first byte stays in the buffer for readHeader.
    if (buffer.front() < '0' || buffer.front() > '9') {
        // The batch is over; a header follows.
        state_ = State::Header;
        return ReadStatus::Done;
    }
    constexpr qsizetype pidWindow = 12;  // up to 10 digits and " ("
    const qsizetype open =
        QByteArrayView(buffer).first(qMin(buffer.size(), pidWindow)).indexOf(" (");
    // In "1234 (sh) S" the " (" is found at 4; 12 bytes without one cannot start a record.
    if (open < 0)
        return buffer.size() >= pidWindow ? ReadStatus::Malformed : ReadStatus::NeedMore;
    const auto pid = text::parseDecimal<qint64>(QByteArrayView(buffer).first(open), pidMaxLimit);
    if (!pid)
        return ReadStatus::Malformed;
    // Records follow the order of the paths, but may be missing: for paths 10, 20 and 30, a record
    // of 10 sets next_ to 1, and one of 30 passes over 20 and sets it to 3. A record of 20 after
    // that is malformed.
    qsizetype index = next_;
    while (index < batch_.size() && batch_[index] != *pid)
        ++index;
    if (index == batch_.size())
        return ReadStatus::Malformed;  // not a path of this batch, or out of order

    // A name may hold brackets and line breaks of its own, so the last ")" in the window is taken
    // as its end. The window must have arrived whole: in a partial one, a ")" inside the name
    // could pass for the last.
    const qsizetype nameStart = open + 2;
    if (buffer.size() < nameStart + maxNameWindow)
        return ReadStatus::NeedMore;
    const qsizetype close =
        QByteArrayView(buffer).sliced(nameStart, maxNameWindow).lastIndexOf(')');
    if (close < 0)
        return ReadStatus::Malformed;
    // Searched from the end of the name on, so that a line break inside the name does not cut the
    // record.
    const qsizetype end = buffer.indexOf('\n', nameStart + close);
    if (end < 0)
        return buffer.size() > maxStat ? ReadStatus::Malformed : ReadStatus::NeedMore;
    if (end > maxStat)
        return ReadStatus::Malformed;

    current_ = StatRecord{*pid, buffer.left(end), std::nullopt};
    buffer.remove(0, end + 1);
    next_ = index + 1;
    state_ = State::Statm;
    return ReadStatus::Done;
}

// The statm of the record just read, or, when anything but digits and blanks comes before the
// next line break, none: its process had ended, and what follows is the next record or header.
ReadStatus ListingReader::readStatm(QByteArray& buffer, std::vector<StatRecord>& records) {
    qsizetype end = 0;
    while (end < buffer.size() && end < maxStatm &&
           ((buffer[end] >= '0' && buffer[end] <= '9') || buffer[end] == ' '))
        ++end;
    // Digits and blanks alone may still turn out to be a statm or the PID of the next record.
    if (end == buffer.size() && end < maxStatm)
        return ReadStatus::NeedMore;
    if (end == maxStatm)
        return ReadStatus::Malformed;
    // Given "345 (sh) S", the scan stops at "("; nothing is taken, and the record before it goes
    // out without a statm.
    if (end > 0 && buffer[end] == '\n') {
        current_.statm = buffer.left(end);
        buffer.remove(0, end + 1);
    }
    records.push_back(std::move(current_));
    current_ = StatRecord{};
    state_ = State::Records;
    return ReadStatus::Done;
}

CmdlineReader::CmdlineReader(QList<qint64> asked) : asked_(std::move(asked)) {}

// current_ tells which lines are due: without it a "c PID" or the final "E", with it hex lines
// until "." or "x". It outlasts a call, so a cmdline may arrive in pieces.
ReadStatus CmdlineReader::read(QByteArray& buffer, std::vector<CmdlineRecord>& records) {
    for (;;) {
        bool tooLong = false;
        const std::optional<QByteArray> line = takeLine(buffer, tooLong);
        if (!line)
            return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
        if (!current_) {
            if (*line == "E")
                return ReadStatus::Done;
            if (!line->startsWith("c "))
                return ReadStatus::Malformed;
            const auto pid =
                text::parseDecimal<qint64>(QByteArrayView(*line).sliced(2), pidMaxLimit);
            if (!pid || *pid == 0)
                return ReadStatus::Malformed;
            // Answers keep the order asked, with gaps allowed: of 5, 7 and 9, an answer for 7
            // moves next_ to 2, after which 5 is no longer found.
            const qsizetype index = asked_.indexOf(*pid, next_);
            if (index < 0)
                return ReadStatus::Excess;  // not asked for, or already answered
            next_ = index + 1;
            current_ = CmdlineRecord{*pid, {}};
        } else if (*line == ".") {
            // A cmdline without any hex line is handed on empty, unlike one ended by "x", which
            // gives no record.
            records.push_back(std::move(*current_));
            current_.reset();
        } else if (*line == "x") {
            current_.reset();  // ended, or its PID now belongs to another process
        } else if (const ReadStatus status = appendHexLine(*line, current_->cmdline);
                   status != ReadStatus::Done) {
            return status;
        }
    }
}

ReadStatus TerminateReader::read(QByteArray& buffer) {
    static const QList<qint32> codes = {TerminateResult::Ended, TerminateResult::AccessDenied,
                                        TerminateResult::OtherFailure, TerminateResult::NotThere};
    while (!isDone()) {
        bool tooLong = false;
        const std::optional<QByteArray> line = takeLine(buffer, tooLong);
        if (!line)
            return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
        // A missing "t ", a number that does not parse and a code outside the list all end as
        // malformed.
        const auto code = line->startsWith("t ")
                              ? text::parseDecimal<qint64>(QByteArrayView(*line).sliced(2), 9)
                              : std::nullopt;
        if (!code || !codes.contains(qint32(*code)))
            return ReadStatus::Malformed;
        results_.push_back(qint32(*code));
    }
    return ReadStatus::Done;
}

namespace {

// Bounds of the answer to "S": sudo says a few lines per attempt and gives three attempts.
constexpr int maxSudoLines = 1000;
// The 100th prompt is still accepted; the next one is Excess.
constexpr int maxPrompts = 100;
constexpr qsizetype maxUser = 256;

// Only printable ASCII without blanks passes, so the Latin-1 conversion of the name is exact and
// no control character reaches the question.
bool isUserName(QByteArrayView name) {
    if (name.isEmpty() || name.size() > maxUser)
        return false;
    for (char c : name) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

}  // namespace

ReadStatus WhoReader::read(QByteArray& buffer) {
    bool tooLong = false;
    const std::optional<QByteArray> line = takeLine(buffer, tooLong);
    if (!line)
        return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
    // "w 1000 1" is uid 1000 with sudo; "w - 0" leaves uid_ as it was and means no sudo. Two
    // blanks in a row make an empty field, which fails the count.
    const QList<QByteArray> fields = line->split(' ');
    if (fields.size() != 3 || fields[0] != "w" || (fields[2] != "0" && fields[2] != "1"))
        return ReadStatus::Malformed;
    if (fields[1] != "-") {
        const std::optional<qint64> uid =
            text::parseDecimal<qint64>(fields[1], std::numeric_limits<quint32>::max());
        if (!uid)
            return ReadStatus::Malformed;
        uid_ = *uid;
    }
    hasSudo_ = fields[2] == "1";
    return ReadStatus::Done;
}

ReadStatus SudoReader::read(QByteArray& buffer) {
    while (step_ != Step::Done) {
        bool tooLong = false;
        const std::optional<QByteArray> line = takeLine(buffer, tooLong);
        if (!line)
            return tooLong ? ReadStatus::Malformed : ReadStatus::NeedMore;
        // From readLine, NeedMore means that the line was taken and the answer goes on, so the
        // loop tries the next line before it returns to the caller.
        if (const ReadStatus status = readLine(*line); status != ReadStatus::NeedMore)
            return status;
    }
    return ReadStatus::Done;
}

// Lines that sudo wrote ("e") may come at any step before the end, so they are handled ahead of
// the steps; of these, the last that is not blank is kept.
ReadStatus SudoReader::readLine(const QByteArray& line) {
    if (line.startsWith("e ")) {
        if (sudoLines_ == maxSudoLines)
            return ReadStatus::Excess;
        ++sudoLines_;
        // Every byte kept, so that the box can show what sudo really said (visible_text.h).
        const QString said = text::decodeBytes(line.sliced(2)).trimmed();
        if (!said.isEmpty())
            sudoLine_ = said;
        return ReadStatus::NeedMore;
    }
    if (line == "s") {
        // Also early: sudo refused, or the root shell ended before it answered.
        step_ = Step::Done;
        wants_ = Wants::Nothing;
        return ReadStatus::Done;
    }
    switch (step_) {
    case Step::Sudo:
        if (line.startsWith("p ") && isUserName(QByteArrayView(line).sliced(2))) {
            if (prompts_ == maxPrompts)
                return ReadStatus::Excess;
            ++prompts_;
            user_ = QString::fromLatin1(line.sliced(2));
            wants_ = Wants::Password;
            return ReadStatus::NeedMore;
        }
        if (line == "r") {
            step_ = Step::Ready;
            wants_ = Wants::Script;
            return ReadStatus::NeedMore;
        }
        return ReadStatus::Malformed;
    case Step::Ready: {
        // Without /proc no batch is asked for, and only the closing "s" is still due.
        if (line == "ZARVIK-NOPROC") {
            step_ = Step::End;
            return ReadStatus::NeedMore;
        }
        // takeLine removed the line break, which the reader needs. The prefix is checked first
        // because ReadyReader skips lines it does not know, while here any other line is
        // malformed.
        QByteArray ready = line + '\n';
        ReadyReader reader;
        if (!line.startsWith("ZARVIK-READY ") || reader.read(ready) != ReadStatus::Done ||
            !reader.hasProc())
            return ReadStatus::Malformed;
        step_ = Step::Batch;
        wants_ = Wants::Batch;
        return ReadStatus::NeedMore;
    }
    case Step::Batch: {
        // batch_ keeps the codes from line to line, so NeedMore from it is normal until the last
        // one has come.
        QByteArray code = line + '\n';
        const ReadStatus status = batch_.read(code);
        if (status == ReadStatus::Malformed || status == ReadStatus::Excess)
            return status;
        if (batch_.isDone())
            step_ = Step::End;
        return ReadStatus::NeedMore;
    }
    // After the batch only "e" lines and "s" may come, and both are handled above.
    case Step::End:
    case Step::Done:
        break;
    }
    return ReadStatus::Malformed;
}

}  // namespace zarvik::wmi::remote
