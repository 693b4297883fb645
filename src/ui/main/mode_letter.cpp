/*
 * Maps a termination mode to its caption letter by comparing it with the three Module1 constants,
 * and any other text to nothing.
 */
#include "ui/main/mode_letter.h"

#include "state/module1.h"

namespace zarvik::ui {

std::optional<QString> modeLetter(const QString& killMode) {
    if (killMode == Module1::KillModeAtOnce)
        return QStringLiteral("N");
    if (killMode == Module1::KillModePrompt)
        return QStringLiteral("P");
    if (killMode == Module1::KillModeAfter)
        return QStringLiteral("A");
    return std::nullopt;
}

}  // namespace zarvik::ui
