#pragma once

// Readers of the agent's answers, each as PROTOCOL.md beside agent.sh describes it. Each takes
// bytes from the front of a buffer as they arrive, never reads past its end, and calls anything
// that is not exactly that answer malformed. The remote is another computer: its bytes are
// checked, not trusted, and an answer holds no more than was asked for (records only of the
// processes asked for, each cmdline at most the maxCmdlineBytes the agent sends, no more
// processes than any computer has), so that no remote can make this program grow without end.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarvik::wmi::remote {

// Malformed: not what the agent writes. Excess: more than was asked for, or more than any
// computer has (the bounds of PROTOCOL.md). TooLarge: a listing whose rows would take more of
// this program's memory than one listing may (maxListingBytes).
enum class ReadStatus : std::uint8_t { NeedMore, Done, Malformed, Excess, TooLarge };

// The memory one listing may take in this program, and what each part of it is counted for as
// it is read: each path of the answer (the reader keeps its PID to check the records against),
// each listed process (its row as the window holds it, about 600 bytes measured beside its
// name) and each UTF-16 unit of its name (held twice). With names of 15 characters that is
// 387,912 processes, far beyond any known system; a remote that sends more fails the listing
// rather than the program.
inline constexpr qint64 maxListingBytes = 256 * 1024 * 1024;
inline constexpr qint64 listingPathBytes = 32;
inline constexpr qint64 listingRowBytes = 600;
inline constexpr qint64 listingNameUnitBytes = 4;

// The ready line; lines before it (a login script's chatter) are skipped, up to a limit.
class ReadyReader {
public:
    ReadStatus read(QByteArray& buffer);
    bool hasProc() const { return hasProc_; }
    qint64 pageSize() const { return pageSize_; }  // 0 when the remote does not know it
    // The last line skipped: what a login that runs no shell printed instead (nologin's reason).
    const QByteArray& lastSkipped() const { return lastSkipped_; }

private:
    qsizetype skipped_ = 0;
    QByteArray lastSkipped_;
    bool hasProc_ = false;
    qint64 pageSize_ = 0;
};

// One process's /proc/PID/stat and /proc/PID/statm (without their line breaks), the PID taken
// from its path.
struct StatRecord {
    qint64 pid = 0;
    QByteArray stat;
    std::optional<QByteArray> statm;  // nothing when the process ended before it was read
};

// The answer to "L": its stat and statm records, split as PROTOCOL.md says, so that a process
// name can neither end its record early nor start one, nor pass for a statm. Paths beyond
// pidMaxLimit in all are excess.
class ListingReader {
public:
    ReadStatus read(QByteArray& buffer, std::vector<StatRecord>& records);
    // The paths announced so far.
    qsizetype paths() const { return paths_; }

private:
    enum class State : std::uint8_t { Header, Paths, Records, Statm, Finished };
    ReadStatus readHeader(QByteArray& buffer);
    ReadStatus readPath(QByteArray& buffer);
    ReadStatus readRecord(QByteArray& buffer);
    ReadStatus readStatm(QByteArray& buffer, std::vector<StatRecord>& records);

    State state_ = State::Header;
    qsizetype paths_ = 0;  // announced by the batches so far
    qsizetype pathsLeft_ = 0;
    QList<qint64> batch_;  // PIDs of the batch's paths, in order
    QSet<qint64> seen_;    // every PID of the answer, which names each process once
    qsizetype next_ = 0;   // the first PID of batch_ whose record may still come
    StatRecord current_;   // the record whose statm may follow
};

// The answer to a cmdline request: for each process still running its cmdline bytes.
struct CmdlineRecord {
    qint64 pid = 0;
    QByteArray cmdline;
};

// The answer to "C", for the processes asked for in the order asked. A record of a PID not
// asked for, or not after the one before it (so each PID once), and a cmdline longer than
// maxCmdlineBytes (all that the agent sends of one) are excess.
class CmdlineReader {
public:
    explicit CmdlineReader(QList<qint64> asked);
    ReadStatus read(QByteArray& buffer, std::vector<CmdlineRecord>& records);

private:
    QList<qint64> asked_;
    qsizetype next_ = 0;  // the first PID of asked_ whose record may still come
    std::optional<CmdlineRecord> current_;
};

// The answer to a batch of terminations, "k" ... "K": one of Terminate's result codes for each
// process, in the order asked.
class TerminateReader {
public:
    explicit TerminateReader(qsizetype count) : count_(count) {}
    ReadStatus read(QByteArray& buffer);
    bool isDone() const { return qsizetype(results_.size()) == count_; }
    const std::vector<qint32>& results() const { return results_; }

private:
    qsizetype count_;
    std::vector<qint32> results_;
};

// The answer to "W": the login's effective user id, and whether sudo is there.
class WhoReader {
public:
    ReadStatus read(QByteArray& buffer);
    // -1 when the remote could not tell.
    qint64 uid() const { return uid_; }
    bool hasSudo() const { return hasSudo_; }

private:
    qint64 uid_ = -1;
    bool hasSudo_ = false;
};

// The answer to "S", the agent once more as root for one batch of count pairs: sudo's lines and
// password prompts, then the root shell's "r", its ready line and the batch's codes, then "s".
// It tells the session what to send when: a password, the agent, the batch.
class SudoReader {
public:
    enum class Wants : std::uint8_t { Nothing, Password, Script, Batch };

    explicit SudoReader(qsizetype count) : batch_(count) {}
    ReadStatus read(QByteArray& buffer);

    Wants wants() const { return wants_; }
    // The session has sent what was wanted (or, for a password, will send nothing at all).
    void handled() { wants_ = Wants::Nothing; }
    // Whose password sudo wants (printable, no blanks), while it wants one.
    const QString& user() const { return user_; }
    // How many times sudo asked for a password.
    int prompts() const { return prompts_; }
    bool isDone() const { return step_ == Step::Done; }
    // Whether the root shell answered the batch: then results() holds one code per pair.
    bool rootAnswered() const { return batch_.isDone(); }
    const std::vector<qint32>& results() const { return batch_.results(); }
    // sudo's last line that was not a prompt: its reason when it refused.
    const QString& lastSudoLine() const { return sudoLine_; }

private:
    enum class Step : std::uint8_t { Sudo, Ready, Batch, End, Done };
    ReadStatus readLine(const QByteArray& line);

    Step step_ = Step::Sudo;
    Wants wants_ = Wants::Nothing;
    TerminateReader batch_;
    QString user_;
    QString sudoLine_;
    int prompts_ = 0;
    int sudoLines_ = 0;
};

}  // namespace zarvik::wmi::remote
