#include "ui/main/process_row.h"

#include "platform/management/service/wbem.h"
#include "platform/text/decimal_text.h"

#include <QLocale>

using namespace zarvik::wmi;

namespace zarvik::ui {

namespace {

WbemError typeMismatch(const QString& property) {
    return WbemError::fromCode(WbemCode::InvalidParameter,
                               QStringLiteral("%1 is not a number").arg(property));
}

// A property's value as cell text; Null gives nothing.
std::optional<QString> cellText(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// WorkingSetSize comes as a number or as numeric text.
double workingSetBytes(const QVariant& value) {
    bool ok = false;
    const double bytes = value.typeId() == QMetaType::QString
                             ? QLocale::c().toDouble(value.toString().trimmed(), &ok)
                             : value.toDouble(&ok);
    if (!ok)
        throw typeMismatch(QStringLiteral("WorkingSetSize"));
    return bytes;
}

}  // namespace

ProcessRow readProcessRow(const SWbemObject& process) {
    const std::optional<QString> handle = cellText(process.Get(QStringLiteral("Handle")));
    // Without an identifier a process has no key of its own in the list.
    if (!handle)
        throw WbemError::fromCode(WbemCode::InvalidParameter, QStringLiteral("Handle is Null"));
    ProcessRow row;
    row.key = QStringLiteral("Handle:") + *handle;
    row.name = cellText(process.Get(QStringLiteral("Name"))).value_or(QString());
    row.pid = *handle;
    row.priority = cellText(process.Get(QStringLiteral("Priority")));
    const QVariant workingSet = process.Get(QStringLiteral("WorkingSetSize"));
    if (!workingSet.isNull())
        row.memUsage = memUsageText(workingSetBytes(workingSet));
    return row;
}

QString memUsageText(double workingSetBytes) {
    return text::decimalText(workingSetBytes / 1024.0, 15) + QStringLiteral(" K");
}

}  // namespace zarvik::ui
