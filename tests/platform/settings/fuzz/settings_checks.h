#pragma once

// What the settings fuzzer asserts about one input; shared by the fuzzer and by the test that
// replays its kept inputs. A broken promise aborts.

#include <QByteArrayView>

namespace zarvik::test {

// A file is read or refused; what is read is written so that it reads back the same, every
// section, key and value, and is written the same again.
void checkSettingsFile(QByteArrayView data);

}  // namespace zarvik::test
