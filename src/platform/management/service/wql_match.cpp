/*
 * Decides whether an object satisfies a parsed query's WHERE clause. The type of the literal picks
 * the numeric or the text comparison, and the type of the property's value then picks how the two
 * sides are brought together. Values that are neither integers nor strings match nothing.
 */
#include "platform/management/service/provider.h"

namespace zarvik::wmi {
namespace {

bool isSigned(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool equalsNumber(const QVariant& value, qint64 literal) {
    if (isSigned(value))
        return value.toLongLong() == literal;
    if (isUnsigned(value)) {
        const quint64 number = value.toULongLong();
        // The sign check comes first because the cast would turn -1 into 18446744073709551615 and
        // match that value.
        return literal >= 0 && number == quint64(literal);
    }
    // A text property compared with a number: its decimal text, as the service would convert.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString() == QString::number(literal);
    return false;
}

// Text is compared exactly, case included; the number 7 matches '7' but not '07'.
bool equalsText(const QVariant& value, const QString& literal) {
    if (value.metaType().id() == QMetaType::QString)
        return value.toString() == literal;
    // A number compared with text: the text must be the number's own decimal form.
    if (isSigned(value))
        return QString::number(value.toLongLong()) == literal;
    if (isUnsigned(value))
        return QString::number(value.toULongLong()) == literal;
    return false;
}

}  // namespace

bool matchesWhere(const SWbemObject& object, const WqlQuery& query) {
    if (query.whereProperty.isEmpty())
        return true;
    // Get throws NotFound for a property the class does not have, so a misspelt name ends the
    // query instead of matching nothing.
    const QVariant value = object.Get(query.whereProperty);
    if (value.isNull())
        return false;  // Null equals nothing
    if (query.whereValue.metaType().id() == QMetaType::LongLong)
        return equalsNumber(value, query.whereValue.toLongLong());
    return equalsText(value, query.whereValue.toString());
}

}  // namespace zarvik::wmi
