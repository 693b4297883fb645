// Linked into a test program that binds this computer through GetObject: the program's own
// start-up registers the local provider, and a test of a window starts no program.

#include "platform/management/local/local_provider.h"
#include "platform/management/service/provider.h"

namespace {

const bool registered = [] {
    zarvik::wmi::setLocalProvider(zarvik::wmi::makeLocalProvider());
    return true;
}();

}  // namespace
