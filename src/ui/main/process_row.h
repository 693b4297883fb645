#pragma once

// What one process contributes to the list: its row key, its name and the texts of its cells.

#include <QString>
#include <optional>

namespace zarvik::wmi {
class SWbemObject;
}

namespace zarvik::ui {

struct ProcessRow {
    QString key;                      // "Handle:" followed by the process identifier
    QString name;                     // the row text
    QString pid;                      // sub-item 1
    std::optional<QString> priority;  // sub-item 2, nothing when Priority is Null
    std::optional<QString> memUsage;  // sub-item 3, nothing when WorkingSetSize is Null
};

// Reads Handle, Name, Priority and WorkingSetSize of a Win32_Process object. Throws WbemError
// when a property cannot be read, the process has no identifier, or its working set is not a
// number.
ProcessRow readProcessRow(const zarvik::wmi::SWbemObject& process);

// A working set in bytes as the "Mem Usage" cell shows it: divided by 1024, in general format
// with up to 15 significant digits, the digits 0 to 9, the user's decimal separator and no
// digit grouping (text::decimalText), followed by " K" (3145728 gives "3072 K", 1536 gives
// "1.5 K").
QString memUsageText(double workingSetBytes);

}  // namespace zarvik::ui
