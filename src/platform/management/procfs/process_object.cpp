#include "platform/management/procfs/process_object.h"

#include "platform/management/service/null_value.h"

namespace zarvik::wmi {

ProcessObject::ProcessObject(ProcessFacts facts, std::shared_ptr<ProcessTerminator> terminator)
    : facts_(std::move(facts)), terminator_(std::move(terminator)) {}

QString ProcessObject::className() const {
    return QStringLiteral("Win32_Process");
}

QVariant ProcessObject::property(const QString& name) const {
    if (name.compare(QLatin1String("Handle"), Qt::CaseInsensitive) == 0)
        return QString::number(facts_.pid);
    if (name.compare(QLatin1String("ProcessId"), Qt::CaseInsensitive) == 0)
        return QVariant::fromValue(facts_.pid);
    if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return facts_.name;
    if (name.compare(QLatin1String("Priority"), Qt::CaseInsensitive) == 0)
        return orNull(facts_.priority);
    if (name.compare(QLatin1String("WorkingSetSize"), Qt::CaseInsensitive) == 0)
        return orNull(facts_.workingSetSize);
    throw WbemError::fromCode(WbemCode::NotFound, QStringLiteral("Win32_Process.") + name);
}

qint32 ProcessObject::terminate() const {
    // PID 0 and below address process groups or every process; never signal those.
    if (facts_.pid <= 0 || !terminator_)
        return TerminateResult::OtherFailure;
    return terminator_->terminate(facts_.pid, facts_.startTime);
}

}  // namespace zarvik::wmi
