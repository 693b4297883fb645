/*
 * Runs ps, turns its lines into tables by PID and compares such a table with sizes measured
 * elsewhere. Both readers give nothing when ps cannot start, takes longer than 30 seconds or exits
 * with an error, and skip lines that do not parse.
 */
#include "support/procps.h"

#include <QProcess>

namespace zarvik::test {

std::optional<QHash<qint64, qint64>> psResidentKib(const QStringList& prefix) {
    QStringList command = prefix;
    // The equals sign after each column name leaves its heading empty, so ps prints no header
    // line.
    command << QStringLiteral("ps") << QStringLiteral("-e") << QStringLiteral("-o")
            << QStringLiteral("pid=,rss=");
    QProcess ps;
    ps.start(command.front(), command.mid(1));
    if (!ps.waitForFinished(30000) || ps.exitStatus() != QProcess::NormalExit || ps.exitCode() != 0)
        return std::nullopt;
    QHash<qint64, qint64> sizes;
    for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
        // ps pads its columns, so runs of spaces are collapsed before splitting. The empty piece
        // after the last newline yields a single field and is dropped below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool pidOk = false;
        bool rssOk = false;
        const qint64 pid = fields.value(0).toLongLong(&pidOk);
        const qint64 rss = fields.value(1).toLongLong(&rssOk);
        if (fields.size() == 2 && pidOk && rssOk)
            sizes.insert(pid, rss);
    }
    return sizes;
}

std::optional<QHash<qint64, PsProcess>> psProcesses() {
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"),
                                    QStringLiteral("pid=,ppid=,stat=,rss=,lstart=")});
    if (!ps.waitForFinished(30000) || ps.exitStatus() != QProcess::NormalExit || ps.exitCode() != 0)
        return std::nullopt;
    QHash<qint64, PsProcess> processes;
    for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Guards the fixed indexes below.
        if (fields.size() < 5)
            continue;
        bool pidOk = false;
        bool parentOk = false;
        bool rssOk = false;
        PsProcess process;
        const qint64 pid = fields[0].toLongLong(&pidOk);
        process.parent = fields[1].toLongLong(&parentOk);
        process.state = fields[2];
        process.residentKib = fields[3].toLongLong(&rssOk);
        // lstart itself contains spaces (weekday, month, day, time, year), so it must stay the
        // last column and takes all the remaining fields.
        process.started = fields.mid(4).join(' ');
        if (pidOk && parentOk && rssOk)
            processes.insert(pid, process);
    }
    return processes;
}

PsAgreement compareWithPs(const QHash<qint64, quint64>& residentBytes,
                          const QHash<qint64, qint64>& psKib) {
    PsAgreement agreement;
    for (auto it = residentBytes.begin(); it != residentBytes.end(); ++it) {
        const auto ps = psKib.constFind(it.key());
        // A process may start or end between the two readings, so a PID found on one side only is
        // no difference.
        if (ps == psKib.constEnd())
            continue;
        ++agreement.compared;
        // Compared exactly, in bytes: 5120000 bytes match 5000 K, while 5120512 are reported as
        // 5000.5 K.
        if (it.value() != quint64(*ps) * 1024)
            agreement.differences.append(QStringLiteral("%1: %2 K, ps %3 K")
                                             .arg(it.key())
                                             .arg(double(it.value()) / 1024)
                                             .arg(*ps));
    }
    return agreement;
}

}  // namespace zarvik::test
