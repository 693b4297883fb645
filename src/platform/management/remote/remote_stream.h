#pragma once

// Readers of the remote script's answers (see remote_script.cpp). Each takes bytes from the
// front of a buffer as they arrive, never reads past its end, and calls anything that is not
// exactly what the script writes malformed. The remote is another computer: its bytes are
// checked, not trusted, and an answer holds no more than was asked for, whatever the script
// promises, so that no remote can make this program grow without end.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace zarvik::wmi::remote {

// Malformed: not what the script writes. Excess: more than was asked for, or more than any
// computer has (the bounds below).
enum class ReadStatus { NeedMore, Done, Malformed, Excess };

// The most bytes of one cmdline: the kernel gives a program's arguments and environment
// together at most three quarters of 8 MiB.
inline constexpr qsizetype maxCmdlineBytes = 6 * 1024 * 1024;

// The ready line; lines before it (a login script's chatter) are skipped, up to a limit.
class ReadyReader {
public:
    ReadStatus read(QByteArray& buffer);
    bool hasProc() const { return hasProc_; }
    qint64 pageSize() const { return pageSize_; }  // 0 when the remote does not know it

private:
    qsizetype skipped_ = 0;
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

// The answer to a listing: batches of stat paths, each followed by the concatenated stat and
// statm files of those paths, each process's statm right after its stat. A stat file is
// "PID (NAME) FIELDS\n" where NAME may hold any byte, line breaks and ")" included, but is at
// most 63 bytes, and FIELDS are numbers and a state letter. So a record ends at the first line
// break after the last ")" within 64 bytes of its "(". A statm file is one line of decimal
// numbers and blanks, at most 255 bytes: the line after a stat file is its statm exactly when
// it holds nothing else, which the "(" of a stat file rules out. The next record must start
// with the PID of a later path of the batch: files of processes that ended meanwhile are simply
// missing. A name can neither end its record early nor start one, nor pass for a statm.
// Paths beyond pidMaxLimit in all are excess.
class ListingReader {
public:
    ReadStatus read(QByteArray& buffer, std::vector<StatRecord>& records);

private:
    enum class State { Header, Paths, Records, Statm, Finished };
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

// For the processes asked for, in the order asked: "c PID", the cmdline as lines of od's hex
// pairs (" 2f 62"), then "." when the process still runs or "x"; then "E". A record of a PID
// not asked for, or not after the one before it (so each PID once), and a cmdline longer than
// maxCmdlineBytes are excess.
class CmdlineReader {
public:
    explicit CmdlineReader(QList<qint64> asked);
    ReadStatus read(QByteArray& buffer, std::vector<CmdlineRecord>& records);

private:
    QList<qint64> asked_;
    qsizetype next_ = 0;  // the first PID of asked_ whose record may still come
    std::optional<CmdlineRecord> current_;
};

// The answer to a batch of terminations: one "t CODE" line for each process, in the order
// asked, CODE one of Terminate's result codes.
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

}  // namespace zarvik::wmi::remote
