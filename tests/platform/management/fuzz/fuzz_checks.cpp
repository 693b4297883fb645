#include "fuzz_checks.h"

#include "platform/management/proc_parse.h"
#include "platform/management/provider.h"
#include "platform/management/smbios.h"

#include <cstdlib>

namespace zarvik::fuzz {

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
        QStringLiteral("SELECT * FROM Win32_Process WHERE Name = ") + WqlStringLiteral(text));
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
    const auto facts = wmi::processFacts(stat->pid, data, cmdline, 4096);
    if (facts && facts->pid != stat->pid)
        std::abort();
}

void checkSmbios(QByteArrayView data) {
    // A copy of exactly the input, so that a sanitizer catches a read one past its end.
    const QByteArray table = data.toByteArray();
    if (const auto devices = wmi::parseMemoryDevices(table);
        devices && devices->size() > std::size_t(table.size()))
        std::abort();
}

}  // namespace zarvik::fuzz
