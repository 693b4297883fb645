#include "ui/main/mode_letter.h"

std::optional<QString> ModeLetter(const QString& killMode) {
    if (killMode.isEmpty())
        return QStringLiteral("N");
    if (killMode == QLatin1String("prompt"))
        return QStringLiteral("P");
    if (killMode == QLatin1String("after"))
        return QStringLiteral("A");
    return std::nullopt;
}
