/*
 * Defines localProvider to throw NotSupported, so callers receive no provider.
 */
#include "platform/management/provider.h"

namespace zarvik::wmi {

std::shared_ptr<WbemProvider> localProvider() {
    throw WbemError::fromCode(WbemCode::NotSupported, QStringLiteral("local provider"));
}

}  // namespace zarvik::wmi
