#pragma once

#include <QString>

namespace zarvik::ui {

// The three lines of the About window, joined from the facts stored under appName; a key that
// is not stored gives an empty piece.
QString OperatingSystemLine(const QString& appName);
QString ProcessorLine(const QString& appName);
QString MemoryLine(const QString& appName);

}  // namespace zarvik::ui
