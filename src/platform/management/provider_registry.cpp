/*
 * Holds the process-wide choice of provider and routes each GetObject by it: an override first,
 * then the local provider for a local host, otherwise the registered remote one.
 */
#include "platform/management/provider.h"

namespace zarvik::wmi {
namespace {

struct Registry {
    std::shared_ptr<WbemProvider> remote;
    std::shared_ptr<WbemProvider> override;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void setRemoteProvider(std::shared_ptr<WbemProvider> provider) {
    registry().remote = std::move(provider);
}

ScopedProviderOverride::ScopedProviderOverride(std::shared_ptr<WbemProvider> provider)
    : previous_(std::exchange(registry().override, std::move(provider))) {}

ScopedProviderOverride::~ScopedProviderOverride() {
    // Puts back what the constructor found, so nested overrides must end in the reverse order of
    // their creation.
    registry().override = std::move(previous_);
}

}  // namespace zarvik::wmi

using namespace zarvik::wmi;

SWbemServices GetObject(const QString& moniker) {
    // Parsed before routing, so a bad moniker throws even under an override.
    const Moniker parsed = parseMoniker(moniker);
    Registry& r = registry();
    if (r.override)
        return SWbemServices(r.override->bind(parsed));
    if (parsed.isLocal)
        return SWbemServices(localProvider()->bind(parsed));
    if (!r.remote)
        throw WbemError::fromCode(WbemCode::RpcUnavailable, parsed.host);
    return SWbemServices(r.remote->bind(parsed));
}
