/*
 * Checks one input by reading it, writing the result, then reading and writing that again.
 */
#include "settings_checks.h"

#include "platform/settings/ini_format.h"

#include <cstdio>
#include <cstdlib>

namespace zarvik::test {
namespace {

void require(bool promise, const char* what) {
    if (promise)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

}  // namespace

void checkSettingsFile(QByteArrayView data) {
    const std::optional<settings::SettingsContent> read = settings::readSettings(data);
    // Refusing an input is a valid outcome; only what was read has to survive.
    if (!read)
        return;
    const QByteArray written = settings::writeSettings(*read);
    const std::optional<settings::SettingsContent> again = settings::readSettings(written);
    // Has to come first, because the next two checks dereference this result.
    require(again.has_value(), "what was written reads");
    require(*again == *read, "what was written reads back as what was read");
    require(settings::writeSettings(*again) == written, "what was read back is written the same");
}

}  // namespace zarvik::test
