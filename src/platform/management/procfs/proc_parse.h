#pragma once

// Parsing of the raw /proc facts of one process, shared by the local provider and by the
// remote one (which receives the same bytes over SSH).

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
    qint64 rssPages = 0;    // field 24
};

// Parses the content of /proc/PID/stat, the name read up to the last ')'. Nothing for text that
// is not such a line (never reads out of bounds, whatever the bytes).
std::optional<ProcStat> parseProcStat(QByteArrayView data);

// Kernel threads (PF_KTHREAD) and zombies are not running programs and are not listed.
bool isListedProcess(const ProcStat& stat);

// Whether the name may have been cut by the kernel (exactly 15 bytes), so that cmdline is read.
bool needsCmdline(const ProcStat& stat);

// The process name: comm, or for a 15-byte comm the base name of cmdline's first argument when
// that begins with comm, decoded losslessly (process_name.h). cmdline may be empty.
QString processName(const ProcStat& stat, QByteArrayView cmdline);

// What one Win32_Process object holds.
struct ProcessFacts {
    qint64 pid = 0;
    QString name;
    std::optional<qint64> priority;
    std::optional<quint64> workingSetSize;  // bytes
    quint64 startTime = 0;
};

// The facts of a process from its parsed stat and its cmdline (which may be empty).
ProcessFacts processFacts(const ProcStat& stat, QByteArrayView cmdline, qint64 pageSize);

// The facts of a listed process from its stat and cmdline; nothing when the stat does not
// parse, its PID differs from pid (the one of its /proc path), or it is not listed.
std::optional<ProcessFacts> processFacts(qint64 pid, QByteArrayView stat, QByteArrayView cmdline,
                                         qint64 pageSize);

}  // namespace zarvik::wmi
