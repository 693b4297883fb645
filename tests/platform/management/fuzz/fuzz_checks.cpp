#include "fuzz_checks.h"

#include "platform/management/local/smbios.h"
#include "platform/management/local/terminate_request.h"
#include "platform/management/procfs/proc_parse.h"
#include "platform/management/remote/remote_stream.h"
#include "platform/management/service/provider.h"
#include "platform/text/byte_text.h"

#include <QSet>
#include <QStringDecoder>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

using namespace zarvik::wmi;

namespace zarvik::test {
namespace {

using wmi::remote::ReadStatus;

// How a reader ended on a stream, what it read and what it left in the buffer.
struct Outcome {
    ReadStatus status = ReadStatus::NeedMore;
    std::vector<std::pair<qint64, QByteArray>> values;
    QByteArray rest;
};

// Gives read the bytes before split, then, while it needs more, the others. Whatever it does
// not take stays in the buffer, in order.
template <typename Read>
ReadStatus feed(QByteArrayView data, qsizetype split, QByteArray& buffer, Read read) {
    buffer = data.first(split).toByteArray();
    ReadStatus status = read(buffer);
    buffer.append(data.sliced(split));
    if (status == ReadStatus::NeedMore)
        status = read(buffer);
    return status;
}

Outcome readReady(QByteArrayView data, qsizetype split) {
    wmi::remote::ReadyReader reader;
    Outcome outcome;
    outcome.status =
        feed(data, split, outcome.rest, [&](QByteArray& buffer) { return reader.read(buffer); });
    if (outcome.status != ReadStatus::Done)
        return outcome;
    if (reader.pageSize() < 0 || reader.pageSize() > (1 << 30) ||
        (!reader.hasProc() && reader.pageSize() != 0))
        std::abort();
    outcome.values.emplace_back(reader.hasProc(), QByteArray::number(reader.pageSize()));
    return outcome;
}

Outcome readListing(QByteArrayView data, qsizetype split) {
    wmi::remote::ListingReader reader;
    std::vector<wmi::remote::StatRecord> records;
    Outcome outcome;
    outcome.status = feed(data, split, outcome.rest,
                          [&](QByteArray& buffer) { return reader.read(buffer, records); });
    if (qsizetype(records.size()) > wmi::pidMaxLimit)
        std::abort();
    QSet<qint64> pids;
    for (const wmi::remote::StatRecord& record : records) {
        // A record of one of the answer's paths, each once, that starts with the path's PID.
        const QByteArray pid = QByteArray::number(record.pid);
        if (record.pid <= 0 || pids.contains(record.pid) ||
            !data.contains("/proc/" + pid + "/stat\n") || !record.stat.startsWith(pid + " (") ||
            record.stat.size() > 4096)
            std::abort();
        // A statm is a line of digits and blanks only.
        if (record.statm && (record.statm->isEmpty() || record.statm->size() >= 256 ||
                             !data.contains(record.stat + '\n' + *record.statm + '\n')))
            std::abort();
        for (char c : record.statm.value_or(QByteArray())) {
            if ((c < '0' || c > '9') && c != ' ')
                std::abort();
        }
        pids.insert(record.pid);
        outcome.values.emplace_back(record.pid, record.stat);
        outcome.values.emplace_back(record.statm ? 1 : 0, record.statm.value_or(QByteArray()));
    }
    return outcome;
}

// The PIDs a cmdline request asks for, in the order asked; gaps between them for records of
// PIDs not asked for.
const QList<qint64> askedPids = {1, 2, 3, 77, 4213, 4194304};

Outcome readCmdlines(QByteArrayView data, qsizetype split) {
    wmi::remote::CmdlineReader reader(askedPids);
    std::vector<wmi::remote::CmdlineRecord> records;
    Outcome outcome;
    outcome.status = feed(data, split, outcome.rest,
                          [&](QByteArray& buffer) { return reader.read(buffer, records); });
    // Records only of PIDs asked for, each once and in the order asked, none longer than a
    // program's arguments can be.
    qsizetype next = 0;
    for (const wmi::remote::CmdlineRecord& record : records) {
        const qsizetype index = askedPids.indexOf(record.pid, next);
        if (index < 0 || !data.contains("c " + QByteArray::number(record.pid) + '\n') ||
            record.cmdline.size() > wmi::maxCmdlineBytes)
            std::abort();
        next = index + 1;
        outcome.values.emplace_back(record.pid, record.cmdline);
    }
    return outcome;
}

// The processes of the batch whose answer is read.
constexpr qsizetype batchSize = 3;

Outcome readTerminations(QByteArrayView data, qsizetype split) {
    wmi::remote::TerminateReader reader(batchSize);
    Outcome outcome;
    outcome.status =
        feed(data, split, outcome.rest, [&](QByteArray& buffer) { return reader.read(buffer); });
    // One of Terminate's codes for each process asked for and no more, all of them once done.
    const std::vector<qint32>& codes = reader.results();
    if (qsizetype(codes.size()) > batchSize ||
        (qsizetype(codes.size()) == batchSize) != (outcome.status == ReadStatus::Done))
        std::abort();
    for (const qint32 code : codes) {
        if (code != TerminateResult::Ended && code != TerminateResult::AccessDenied &&
            code != TerminateResult::OtherFailure && code != TerminateResult::NotThere)
            std::abort();
        outcome.values.emplace_back(code, QByteArray());
    }
    return outcome;
}

}  // namespace

void checkMoniker(QByteArrayView data) {
    try {
        const wmi::Moniker moniker = wmi::parseMoniker(QString::fromUtf8(data));
        if (moniker.host.contains(u'/') || moniker.host.contains(u'\\'))
            std::abort();
    } catch (const WbemError& error) {
        if (error.code() != WbemCode::InvalidSyntax && error.code() != WbemCode::InvalidNamespace)
            std::abort();
    }
}

void checkWql(QByteArrayView data) {
    const QString text = QString::fromUtf8(data);
    try {
        wmi::parseWql(text);
    } catch (const WbemError& error) {
        if (error.code() != WbemCode::InvalidQuery)
            std::abort();
    }
    const WqlQuery query = wmi::parseWql(
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(text));
    if (query.whereValue.toString() != text || query.whereProperty != QLatin1String("Name"))
        std::abort();
}

void checkProcStat(QByteArrayView data) {
    const auto stat = wmi::parseProcStat(data);
    if (!stat)
        return;
    if (stat->pid <= 0 || stat->comm.size() >= data.size())
        std::abort();
    // The second half doubles as cmdline.
    const QByteArrayView cmdline = data.sliced(data.size() / 2);
    wmi::processName(*stat, cmdline);
    const wmi::ListingDecision decision = wmi::decideListing(stat->pid, data);
    if (decision.verdict == wmi::ListingDecision::NotStat ||
        (decision.verdict == wmi::ListingDecision::Listed) != wmi::isListedProcess(*stat))
        std::abort();
    // Any count of pages does for the size; the PID is one.
    const wmi::ProcessFacts facts = wmi::processFacts(decision.stat, cmdline, stat->pid, 4096);
    if (facts.pid != stat->pid || facts.workingSetSize.value_or(0) % 4096 != 0)
        std::abort();
}

void checkStatm(QByteArrayView data) {
    const auto resident = wmi::parseStatmResident(data);
    if (resident && (*resident < 0 || data.size() < 13))
        std::abort();
}

void checkProcessName(QByteArrayView data) {
    const QString name = text::decodeBytes(data);
    if (text::encodeBytes(name) != data.toByteArray())
        std::abort();
    // Lone surrogates are exactly the escapes of invalid bytes; without one the bytes were valid
    // UTF-8 and read as any UTF-8 decoder reads them.
    bool escaped = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == name.size() || !QChar::isLowSurrogate(name[i + 1].unicode()))
                std::abort();
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            if (unit < text::firstByteEscape || unit > text::lastByteEscape)
                std::abort();
            escaped = true;
        }
    }
    // Stateless: a sequence cut at the end is an error, not a wait for more.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString strict = utf8.decode(data);
    if (escaped != utf8.hasError() || (!escaped && strict != name))
        std::abort();
    // One byte less is another name.
    if (!data.isEmpty() && text::decodeBytes(data.chopped(1)) == name)
        std::abort();
    const WqlQuery query = wmi::parseWql(
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + wqlStringLiteral(name));
    if (query.whereValue.toString() != name)
        std::abort();
    // The same bytes read as UTF-16 text: what the inverse accepts decodes back to that text.
    QString units;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        units += QChar(char16_t(uchar(data[i]) | uchar(data[i + 1]) << 8));
    if (const auto bytes = text::encodeBytes(units); bytes && text::decodeBytes(*bytes) != units)
        std::abort();
}

void checkSmbios(QByteArrayView data) {
    // A copy of exactly the input, so that a sanitizer catches a read one past its end.
    const QByteArray table = data.toByteArray();
    if (const auto devices = wmi::parseMemoryDevices(table);
        devices && devices->size() > std::size_t(table.size()))
        std::abort();
}

Outcome readWho(QByteArrayView data, qsizetype split) {
    wmi::remote::WhoReader reader;
    Outcome outcome;
    outcome.status =
        feed(data, split, outcome.rest, [&](QByteArray& buffer) { return reader.read(buffer); });
    if (outcome.status == ReadStatus::Done) {
        if (reader.uid() < -1 || reader.uid() > qint64(std::numeric_limits<quint32>::max()))
            std::abort();
        outcome.values.emplace_back(reader.uid(), QByteArray::number(reader.hasSudo()));
    }
    return outcome;
}

Outcome readSudo(QByteArrayView data, qsizetype split) {
    wmi::remote::SudoReader reader(batchSize);
    Outcome outcome;
    outcome.status = feed(data, split, outcome.rest, [&](QByteArray& buffer) {
        const ReadStatus status = reader.read(buffer);
        reader.handled();  // as the session does once it has sent what was wanted
        return status;
    });
    // The batch's codes only from a root agent that answered all of them.
    if (reader.rootAnswered() && qsizetype(reader.results().size()) != batchSize)
        std::abort();
    if (reader.prompts() > 100 || reader.user().size() > 256)
        std::abort();
    for (qint32 code : reader.results())
        outcome.values.emplace_back(code, QByteArray());
    outcome.values.emplace_back(reader.prompts(), reader.lastSudoLine().toUtf8());
    return outcome;
}

void checkRemoteStream(QByteArrayView data) {
    // The first byte picks where the stream is cut, so that the fuzzer can move the cut.
    const qsizetype split = data.isEmpty() ? 0 : data.size() * uchar(data.front()) / 256;
    for (const auto read :
         {readReady, readListing, readCmdlines, readTerminations, readWho, readSudo}) {
        const Outcome whole = read(data, data.size());
        const Outcome pieces = read(data, split);
        for (const Outcome& outcome : {whole, pieces}) {
            if (!data.endsWith(outcome.rest))
                std::abort();  // took bytes other than from the front
        }
        // Past the ready line's 64 KiB of chatter a cut may decide when the reader gives up.
        if (data.size() > 64 * 1024)
            continue;
        if (whole.status != pieces.status || whole.values != pieces.values ||
            (whole.status == ReadStatus::Done && whole.rest != pieces.rest))
            std::abort();
    }
}

void checkTerminateRequest(QByteArrayView data) {
    // The first byte picks the count of pairs; the rest is the helper's input.
    const qsizetype count = data.isEmpty() ? 1 : 1 + uchar(data.front()) % 8;
    const QByteArrayView input = data.isEmpty() ? data : data.sliced(1);
    if (const auto pairs = wmi::parseTerminateRequest(input, count)) {
        if (qsizetype(pairs->size()) != count)
            std::abort();
        for (const wmi::ListedProcess& pair : *pairs) {
            if (pair.pid <= 0 || pair.pid > wmi::pidMaxLimit)
                std::abort();
        }
        // Only the one way of writing each request is read.
        if (wmi::terminateRequest(*pairs) != input.toByteArray())
            std::abort();
    }
    if (const auto codes = wmi::parseTerminateAnswer(input, count);
        codes && (qsizetype(codes->size()) != count || wmi::terminateAnswer(*codes) != input))
        std::abort();
    if (const auto parsed = wmi::parseRequestCount(input);
        parsed && (*parsed < 1 || *parsed > wmi::pidMaxLimit ||
                   wmi::requestCountArgument(*parsed) != input.toByteArray()))
        std::abort();
}

}  // namespace zarvik::test
