#pragma once

// What procps's ps shows, for tests that hold the providers' resident sizes against it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zarvik::test {

// The resident size in KiB (ps -o rss) of every process ps shows, by PID. prefix is a command
// that ps runs under, for example to enter another PID namespace. Nothing when ps fails.
std::optional<QHash<qint64, qint64>> psResidentKib(const QStringList& prefix = {});

// A process as ps shows it.
struct PsProcess {
    qint64 parent = 0;
    QByteArray state;  // ps's STAT, "S" or "Ss" for a sleeping one
    qint64 residentKib = 0;
    QByteArray started;  // when it started (ps's lstart): with the PID, which process it is
};
// Every process ps shows, by PID. Nothing when ps fails.
std::optional<QHash<qint64, PsProcess>> psProcesses();

// How resident sizes in bytes by PID agree with ps's for the PIDs both have.
struct PsAgreement {
    int compared = 0;
    QStringList differences;  // "PID: OURS K, ps PS K"
};
PsAgreement compareWithPs(const QHash<qint64, quint64>& residentBytes,
                          const QHash<qint64, qint64>& psKib);

}  // namespace zarvik::test
