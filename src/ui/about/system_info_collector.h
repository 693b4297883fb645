#pragma once

// Collection of machine facts into the settings store: one query per section, one key per row
// of each result object, every value stored as the text the service delivered.

#include "platform/management/service/wbem.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zarvik::ui {

// The flags value of a query that returns at once.
inline constexpr qint32 ReturnImmediately = 16;

// One row of a section: the key written and how its text is formed from a result object.
struct InfoRow {
    QString key;          // the key, or its stem when indexed ("Name" gives "Name1", ...)
    bool indexed = true;  // false: the same key for every object, so the last one's value stays
    // The text to store; nullopt (a Null value) leaves the key unwritten. Throws WbemError when
    // a read fails, which also leaves the key unwritten.
    std::function<std::optional<QString>(const zarvik::wmi::SWbemObject&)> text;
};

struct InfoSection {
    QString query;
    QString section;
    std::vector<InfoRow> rows;
};

// The moniker of the management service of the named host.
QString systemInfoMoniker(const QString& hostName);

// The stored text of a value: text unchanged, a whole number as its decimal digits; nullopt
// for Null. Throws WbemError for a value of any other kind.
std::optional<QString> valueText(const QVariant& value);

// A row that stores one property, read under readName.
InfoRow propertyRow(const QString& key, const QString& readName, bool indexed = true);

// A row that stores two properties joined by ".", a Null part counting as empty text.
InfoRow joinedRow(const QString& key, const QString& firstName, const QString& secondName);

// Binds the host's service, runs the section's query, writes "Counter" and then every object's
// rows in turn. Each of these steps is skipped on its own when it fails: a failing bind or query
// leaves the section as it was, a failing row only its key. Nothing is ever deleted.
void collectSection(const QString& appName, const QString& hostName, const InfoSection& section);

}  // namespace zarvik::ui
