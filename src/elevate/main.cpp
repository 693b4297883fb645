// zarvik-terminate: what pkexec runs as root when the user asks Zarvik to end, as
// administrator, processes that it was refused. It ends exactly the processes it is given and
// does nothing else: its one argument is how many, its standard input the lines
// "PID START IDENTITY" of the listing (terminate_request.h), checked before anything is
// signalled; its standard output one result code per line. Each process is ended as the program
// ends its own (local_batch.h): through a pidfd whose process is checked against the listed
// start time and, where the listing gave one, identity, so that a PID taken over by a newer
// process is never signalled. PID 1 and the helper itself are refused. It reads
// no other input, runs no other program and writes no file.
#include "platform/management/local/local_batch.h"
#include "platform/management/local/proc_reader.h"
#include "platform/management/local/terminate_request.h"
#include "platform/management/service/wbem.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_set>

using namespace zarvik::wmi;

namespace {

// The exit statuses; pkexec keeps 126 and 127 for its own refusals.
constexpr int answered = 0;
constexpr int refusedInput = 2;
constexpr int cannotAnswer = 3;

int refuse(const char* why) {
    const char prefix[] = "zarvik-terminate: ";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    n = ::write(STDERR_FILENO, why, std::strlen(why));
    n = ::write(STDERR_FILENO, "\n", 1);
    return refusedInput;
}

// All of standard input; or why not: errno when it cannot be read, 0 when it holds more than
// limit bytes.
struct Input {
    QByteArray bytes;
    std::optional<int> failure;
};

Input readInput(qsizetype limit) {
    Input input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            input.failure = errno;
            return input;
        }
        if (n == 0)
            return input;
        if (input.bytes.size() + n > limit) {
            input.failure = 0;
            return input;
        }
        input.bytes.append(buffer, n);
    }
}

// Why the input is not the request, in the words the program shows.
std::string inputProblem(const Input& input, qsizetype count) {
    if (input.failure == EBADF)
        return "standard input is closed";
    if (input.failure == 0)
        return "standard input holds more than COUNT lines \"PID START IDENTITY\"";
    if (input.failure)
        return std::string("standard input cannot be read: ") + std::strerror(*input.failure);
    if (input.bytes.isEmpty())
        return "standard input is empty: it holds no lines \"PID START IDENTITY\"";
    if (input.bytes.count('\n') < count)
        return "standard input holds fewer than COUNT lines \"PID START IDENTITY\"";
    return "standard input is not exactly COUNT lines \"PID START IDENTITY\"";
}

bool writeAll(const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A program that stopped reading gets an error from write, not the end of this one.
    ::signal(SIGPIPE, SIG_IGN);
    if (argc != 2)
        return refuse("usage: zarvik-terminate COUNT, with COUNT lines \"PID START IDENTITY\" "
                      "on standard input");
    const std::optional<qsizetype> count = parseRequestCount(argv[1]);
    if (!count)
        return refuse("COUNT must be a number from 1 to 4194304");
    const Input input = readInput(*count * maxRequestLine);
    const std::optional<std::vector<ListedProcess>> pairs =
        input.failure ? std::nullopt : parseTerminateRequest(input.bytes, *count);
    if (!pairs)
        return refuse(inputProblem(input, *count).c_str());
    // Numbers read from another namespace's /proc would name other processes here.
    if (!procNumbersAsThisProgram())
        return refuse("/proc shows the processes of another PID namespace than this one");

    std::vector<qint32> results(pairs->size(), TerminateResult::OtherFailure);
    std::vector<ListedProcess> batch;
    std::vector<std::size_t> at;
    std::unordered_set<qint64> seen;
    const qint64 self = ::getpid();
    for (std::size_t i = 0; i < pairs->size(); ++i) {
        const ListedProcess& pair = (*pairs)[i];
        if (pair.pid == 1 || pair.pid == self)
            results[i] = TerminateResult::AccessDenied;
        else if (seen.insert(pair.pid).second) {
            batch.push_back(pair);
            at.push_back(i);
        }  // a PID given twice stays OtherFailure
    }
    const std::vector<qint32> ended = terminateListedTogether(batch, std::chrono::seconds(1));
    for (std::size_t k = 0; k < ended.size(); ++k)
        results[at[k]] = ended[k];
    return writeAll(terminateAnswer(results)) ? answered : cannotAnswer;
}
