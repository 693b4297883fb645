/*
 * Runs a section's query against the management service and copies the chosen properties of each
 * result object into the settings store. The row builders package a key with a function that reads
 * and formats its text, and collectSection calls that function once per object. Errors raised
 * while reading a value travel up to the ResumeNext around that row, so one unreadable property
 * does not stop the others.
 */
#include "ui/about/system_info_collector.h"

#include "platform/settings/settings_store.h"
#include "platform/toolkit/resume_next.h"

using namespace zarvik::wmi;

namespace zarvik::ui {

using settings::SaveSetting;

using zarvik::toolkit::ResumeNext;

QString systemInfoMoniker(const QString& hostName) {
    return buildMoniker(MonikerForm::ImpersonateNamespace, hostName);
}

std::optional<QString> valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Only these types have a defined text form; a boolean, array or floating-point value goes to
    // the default branch and throws.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    default:
        throw WbemError::fromCode(WbemCode::NotSupported,
                                  QStringLiteral("value of type %1").arg(value.typeName()));
    }
}

InfoRow propertyRow(const QString& key, const QString& readName, bool indexed) {
    // The lambda owns a copy of readName, because it runs long after this call has returned.
    return {key, indexed,
            [readName](const SWbemObject& object) { return valueText(object.Get(readName)); }};
}

InfoRow joinedRow(const QString& key, const QString& firstName, const QString& secondName) {
    return {key, true, [firstName, secondName](const SWbemObject& object) {
                const QString first = valueText(object.Get(firstName)).value_or(QString());
                const QString second = valueText(object.Get(secondName)).value_or(QString());
                return std::optional<QString>(first + QLatin1Char('.') + second);
            }};
}

// Results are read forward one at a time, and the number in an indexed key is the object's
// position in that order.
void collectSection(const QString& appName, const QString& hostName, const InfoSection& section) {
    // The binding and the result set are released when they go out of scope, also after a
    // failure.
    SWbemServices services;
    ResumeNext<WbemError>([&] { services = GetObject(systemInfoMoniker(hostName)); });
    SWbemObjectSet results;
    ResumeNext<WbemError>([&] {
        results = services.ExecQuery(section.query, QStringLiteral("WQL"), ReturnImmediately);
    });
    ResumeNext<WbemError>([&] {
        SaveSetting(appName, section.section, QStringLiteral("Counter"),
                    QString::number(results.Count()));
    });

    std::optional<SWbemObject> object;
    if (!ResumeNext<WbemError>([&] { object = results.Next(); }))
        return;
    qint32 index = 0;
    while (object) {
        // Counted per object, not per value written: if the second object's Name is Null, Name2 is
        // left alone and the third still writes Name3.
        ++index;
        for (const InfoRow& row : section.rows) {
            ResumeNext<WbemError>([&] {
                const std::optional<QString> text = row.text(*object);
                if (!text)
                    return;
                const QString key = row.indexed ? row.key + QString::number(index) : row.key;
                SaveSetting(appName, section.section, key, *text);
            });
        }
        // A failed advance leaves object holding the previous result, so going on would store that
        // result again under the next number.
        if (!ResumeNext<WbemError>([&] { object = results.Next(); }))
            break;
    }
}

}  // namespace zarvik::ui
