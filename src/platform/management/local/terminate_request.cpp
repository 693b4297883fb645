/*
 * Writes and reads both halves of the exchange with the helper: request lines with PID, start time
 * and identity, and answer lines with one result digit. The parsers take the expected count from
 * their caller and accept the text as a whole or not at all, so a caller never works on a partial
 * list. forEachLine enforces the line structure for both, and the lambdas check what is in a line.
 */
#include "platform/management/local/terminate_request.h"

#include "platform/management/local/process_identity.h"
#include "platform/management/service/wbem.h"
#include "platform/text/decimal_number.h"

#include <limits>

namespace zarvik::wmi {
namespace {

// Works because the codes are single digits; a code of two digits would need a new line format and
// new size sums below.
bool isCode(QByteArrayView line) {
    return line.size() == 1 && (line.front() == '0' + TerminateResult::Ended ||
                                line.front() == '0' + TerminateResult::AccessDenied ||
                                line.front() == '0' + TerminateResult::OtherFailure ||
                                line.front() == '0' + TerminateResult::NotThere);
}

// Calls take for each of exactly count lines of text, each ending with a line break, and
// fails when there are more, fewer, or take refuses one.
template <typename Take> bool forEachLine(QByteArrayView text, qsizetype count, Take take) {
    qsizetype at = 0;
    for (qsizetype line = 0; line < count; ++line) {
        const qsizetype end = text.indexOf('\n', at);
        if (end < 0 || !take(text.sliced(at, end - at)))
            return false;
        at = end + 1;
    }
    // Bytes left after the last line break mean more than count lines. For "0\n2\n" and count 2,
    // at goes 0, 2, 4 and ends at the size.
    return at == text.size();
}

}  // namespace

QByteArray requestCountArgument(qsizetype count) {
    return QByteArray::number(count);
}

std::optional<qsizetype> parseRequestCount(QByteArrayView argument) {
    const std::optional<quint64> count = text::parseDecimal<quint64>(argument, pidMaxLimit);
    // Zero is a well-formed number, so it has to be refused separately.
    if (!count || *count == 0)
        return std::nullopt;
    return qsizetype(*count);
}

// The pin itself is not sent, but listedIdentity may ask it for the identity, so the pins should
// still be held when this runs.
QByteArray terminateRequest(const std::vector<ListedProcess>& processes) {
    QByteArray request;
    request.reserve(qsizetype(processes.size()) * maxRequestLine);
    for (const ListedProcess& process : processes)
        request += QByteArray::number(process.pid) + ' ' + QByteArray::number(process.startTime) +
                   ' ' + QByteArray::number(listedIdentity(process)) + '\n';
    return request;
}

std::optional<std::vector<ListedProcess>> parseTerminateRequest(QByteArrayView input,
                                                                qsizetype count) {
    // Checked before anything is reserved, so a wrong count cannot ask for a huge allocation: at
    // most 4194304 entries and 50 bytes of input for each.
    if (count <= 0 || count > pidMaxLimit || input.size() > count * maxRequestLine)
        return std::nullopt;
    std::vector<ListedProcess> processes;
    processes.reserve(std::size_t(count));
    const bool complete = forEachLine(input, count, [&](QByteArrayView line) {
        const qsizetype first = line.indexOf(' ');
        // In "1234 5678 0" the blanks are at 4 and 9, so START is the 4 bytes from position 5, and
        // IDENTITY is all that follows position 9.
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            return false;
        const std::optional<quint64> pid =
            text::parseDecimal<quint64>(line.first(first), pidMaxLimit);
        const std::optional<quint64> start =
            text::parseDecimal<quint64>(line.sliced(first + 1, second - first - 1));
        const std::optional<quint64> identity =
            text::parseDecimal<quint64>(line.sliced(second + 1));
        // Identity 0 is let through because it means that none is known; PID 0 names no process
        // that could be listed.
        if (!pid || *pid == 0 || !start || !identity)
            return false;
        // The pin stays empty, as the request carries no descriptor.
        processes.push_back(ListedProcess{qint64(*pid), *start, {}, *identity});
        return true;
    });
    if (!complete)
        return std::nullopt;
    return processes;
}

QByteArray terminateAnswer(const std::vector<qint32>& results) {
    QByteArray answer;
    answer.reserve(qsizetype(results.size()) * 2);
    for (qint32 result : results)
        answer += QByteArray::number(result) + '\n';
    return answer;
}

std::optional<std::vector<qint32>> parseTerminateAnswer(QByteArrayView output, qsizetype count) {
    // A line is one digit and its break, so the size is known exactly beforehand.
    if (count <= 0 || output.size() != count * 2)
        return std::nullopt;
    std::vector<qint32> results;
    results.reserve(std::size_t(count));
    const bool complete = forEachLine(output, count, [&](QByteArrayView line) {
        if (!isCode(line))
            return false;
        results.push_back(line.front() - '0');
        return true;
    });
    if (!complete)
        return std::nullopt;
    return results;
}

}  // namespace zarvik::wmi
