#pragma once

#include <QString>

namespace zarvik::ui {

// The three lines of the About window, joined from the facts stored under appName; a key that
// is not stored gives an empty piece.
QString operatingSystemLine(const QString& appName);
QString processorLine(const QString& appName);
QString memoryLine(const QString& appName);

}  // namespace zarvik::ui
