#pragma once

#include <QString>
#include <optional>

namespace zarvik::ui {

// The one-letter caption that shows a termination mode: "N" for "" (at once), "P" for
// "prompt", "A" for "after". Nothing for any other text, which leaves the caption as it is.
// Compared exactly and case-sensitively.
std::optional<QString> modeLetter(const QString& killMode);

}  // namespace zarvik::ui
