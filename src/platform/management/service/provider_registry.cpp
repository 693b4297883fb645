/*
 * Holds the providers for the whole process and chooses one for each GetObject: the override if
 * there is one, else the local or remote provider by the parsed moniker. No lock guards the
 * registry, so providers must not be changed while another thread binds.
 */
#include "platform/management/service/provider.h"

namespace zarvik::wmi {
namespace {

struct Registry {
    std::shared_ptr<WbemProvider> local;
    std::shared_ptr<WbemProvider> remote;
    std::shared_ptr<WbemProvider> override;
};

Registry& registry() {
    // Created on first use, so a call during static initialisation also finds it constructed.
    static Registry instance;
    return instance;
}

}  // namespace

void setLocalProvider(std::shared_ptr<WbemProvider> provider) {
    registry().local = std::move(provider);
}

void setRemoteProvider(std::shared_ptr<WbemProvider> provider) {
    registry().remote = std::move(provider);
}

// Overrides nest: each keeps the one before it and puts it back when destroyed, so they must end
// in reverse order of creation.
ScopedProviderOverride::ScopedProviderOverride(std::shared_ptr<WbemProvider> provider)
    : previous_(std::exchange(registry().override, std::move(provider))) {}

ScopedProviderOverride::~ScopedProviderOverride() {
    registry().override = std::move(previous_);
}

SWbemServices GetObject(const QString& moniker) {
    // Parsing comes first, so a malformed moniker throws even under an override.
    const Moniker parsed = parseMoniker(moniker);
    Registry& r = registry();
    if (r.override)
        return SWbemServices(r.override->bind(parsed));
    const std::shared_ptr<WbemProvider>& provider = parsed.isLocal ? r.local : r.remote;
    if (!provider)
        throw WbemError::fromCode(WbemCode::RpcUnavailable, parsed.host);
    return SWbemServices(provider->bind(parsed));
}

}  // namespace zarvik::wmi
