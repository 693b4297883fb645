#pragma once

// Parsing of the raw /proc facts of one process, shared by the local provider and by the
// remote one (which receives the same bytes over SSH), and the one rule for which processes
// are listed.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace zarvik::wmi {

// The fields of /proc/PID/stat that the providers use.
struct ProcStat {
    qint64 pid = 0;
    QByteArray comm;        // the kernel's command name, at most 15 bytes
    char state = '?';       // R, S, D, Z, ...
    quint64 flags = 0;      // field 9
    qint64 priority = 0;    // field 18
    quint64 startTime = 0;  // field 22, clock ticks after boot
};

// Parses the content of /proc/PID/stat, the name read up to the last ')'. Nothing for text that
// is not such a line (never reads out of bounds, whatever the bytes).
std::optional<ProcStat> parseProcStat(QByteArrayView data);

// Kernel threads (PF_KTHREAD) and zombies are not running programs and are not listed.
bool isListedProcess(const ProcStat& stat);

// What the stat file read at the /proc path of a PID means for the process list.
struct ListingDecision {
    enum Verdict : quint8 {
        NotStat,    // not the stat file of that PID: bytes that do not parse, or another PID
        NotListed,  // a kernel thread, a zombie or a dead process
        Listed,
    };
    Verdict verdict = NotStat;
    ProcStat stat;              // unless NotStat
    bool needsCmdline = false;  // when Listed: the kernel may have cut the name (15 bytes)
};

// Whether the process at the /proc path of pid is listed, decided on its stat file alone.
ListingDecision decideListing(qint64 pid, QByteArrayView stat);

// The resident pages of the content of /proc/PID/statm ("SIZE RESIDENT SHARED TEXT 0 DATA 0",
// seven decimal numbers): the count that ps and top show. (Field 24 of stat is not: the kernel
// reads it from its per-CPU counters without summing them.) Nothing for text that is not such
// a line.
std::optional<qint64> parseStatmResident(QByteArrayView data);

// The bytes of the process name: comm, or for a 15-byte comm the base name of cmdline's first
// argument when that begins with comm and is longer. cmdline may be empty.
QByteArrayView processNameBytes(const ProcStat& stat, QByteArrayView cmdline);

// Whether a process can have the name of these bytes, and whether its cmdline decides it: the
// name of a process whose comm the kernel may have cut begins with that comm.
enum class NameCandidate : quint8 { No, Yes, NeedsCmdline };
NameCandidate nameCandidate(const ProcStat& stat, QByteArrayView name);

// The process name: comm, or for a 15-byte comm the base name of cmdline's first argument when
// that begins with comm. cmdline may be empty. The kernel keeps whatever bytes a program put in
// its name, valid UTF-8 or not; they are decoded losslessly (platform/text/byte_text.h), so two
// names that differ in any byte never become the same text.
QString processName(const ProcStat& stat, QByteArrayView cmdline);

// What one Win32_Process object holds.
struct ProcessFacts {
    qint64 pid = 0;
    QString name;
    std::optional<qint64> priority;
    // Bytes; a pinned process may have none yet, and reads it from its pin when asked.
    std::optional<quint64> workingSetSize;
    quint64 startTime = 0;
    std::shared_ptr<const ProcessPin> pin = {};  // where the listing pinned the process
};

// The facts of a process from its parsed stat, its cmdline (which may be empty) and its
// resident pages from statm.
ProcessFacts processFacts(const ProcStat& stat, QByteArrayView cmdline, qint64 residentPages,
                          qint64 pageSize);
// The working set of that many resident pages; nothing where it does not fit.
std::optional<quint64> residentBytesOf(qint64 residentPages, qint64 pageSize);

}  // namespace zarvik::wmi
