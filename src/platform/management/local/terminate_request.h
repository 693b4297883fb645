#pragma once

// What the program and the helper that ends processes as administrator (zarvik-terminate, run
// through pkexec) say to each other. The helper's only argument is COUNT, the number of
// processes; on standard input it reads exactly COUNT lines "PID START IDENTITY" and then the
// end of input; on standard output it answers exactly COUNT lines, each one TerminateResult
// code. NUMBER is decimal without sign or leading zero; PID is 1 to pidMaxLimit, START (field 22
// of the process's stat, as the listing read it) and IDENTITY (process_identity.h, 0 where the
// listing has none) each at most 20 digits within 64 bits.

#include "platform/management/procfs/listed_process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace zarvik::wmi {

// The longest line of the request: a PID of 7 digits, a blank, a START of 20, a blank, an
// IDENTITY of 20, the line break.
inline constexpr qsizetype maxRequestLine = 7 + 1 + 20 + 1 + 20 + 1;

// COUNT as the helper's argument, and back: 1 to pidMaxLimit (no computer has more).
QByteArray requestCountArgument(qsizetype count);
std::optional<qsizetype> parseRequestCount(QByteArrayView argument);

QByteArray terminateRequest(const std::vector<ListedProcess>& processes);
// Exactly count lines of the grammar above and nothing after them, or nothing.
std::optional<std::vector<ListedProcess>> parseTerminateRequest(QByteArrayView input,
                                                                qsizetype count);

QByteArray terminateAnswer(const std::vector<qint32>& results);
// Exactly count lines, each one of the codes 0, 2, 8 and 9, or nothing.
std::optional<std::vector<qint32>> parseTerminateAnswer(QByteArrayView output, qsizetype count);

}  // namespace zarvik::wmi
