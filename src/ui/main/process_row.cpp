#include "ui/main/process_row.h"

#include "platform/management/service/wbem.h"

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

namespace {

void appendHex(QString& text, char32_t value, int digits) {
    text += QString::number(quint32(value), 16).rightJustified(digits, u'0');
}

// Characters that draw as nothing, or move or reorder what follows them.
bool isInvisible(char32_t value) {
    switch (QChar::category(value)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString visibleProcessName(const QString& name) {
    QString text;
    text.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        char32_t value = unit;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            value = QChar::surrogateToUcs4(unit, name[i + 1].unicode());
            units = 2;
        }
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            text += QLatin1String("\\x");  // a byte that is not valid UTF-8
            appendHex(text, unit - 0xDC00, 2);
        } else if (QChar::isSurrogate(unit) && units == 1) {
            text += QLatin1String("\\u");
            appendHex(text, unit, 4);
        } else if (value == u'\\') {
            text += QLatin1String("\\\\");
        } else if (value == u'\n') {
            text += QLatin1String("\\n");
        } else if (value == u'\r') {
            text += QLatin1String("\\r");
        } else if (value == u'\t') {
            text += QLatin1String("\\t");
        } else if (value < 0x20 || value == 0x7F) {
            text += QLatin1String("\\x");
            appendHex(text, value, 2);
        } else if (isInvisible(value)) {
            text += value > 0xFFFF ? QLatin1String("\\U") : QLatin1String("\\u");
            appendHex(text, value, value > 0xFFFF ? 8 : 4);
        } else {
            text += name.mid(i, units);
        }
        i += units - 1;
    }
    return text;
}

QString memUsageText(double workingSetBytes) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(workingSetBytes / 1024.0, 'g', 15) + QStringLiteral(" K");
}

}  // namespace zarvik::ui
