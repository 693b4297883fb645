#pragma once

// How providers plug into GetObject: a moniker names a computer; the local computer goes to
// the local provider, any other to the remote provider. Tests may route every bind to a
// provider of their own.

#include "platform/management/wbem.h"

#include <QString>
#include <memory>

namespace zarvik::wmi {

struct Moniker {
    QString host;         // as written in the moniker, may be empty
    bool isLocal = true;  // empty, ".", localhost, 127.0.0.1, ::1 or the local host name
};

// Parses the three moniker forms:
//   winmgmts://HOST
//   winmgmts:{impersonationLevel=impersonate}!//HOST
//   winmgmts:{impersonationLevel=impersonate}!\\HOST\root\cimv2
// matched without regard to case, "/" or "\" after the host, optional namespace root\cimv2.
// Throws WbemError: InvalidSyntax for a moniker that does not parse, InvalidNamespace for
// another namespace.
Moniker parseMoniker(const QString& moniker);

// Parses SELECT * FROM class [WHERE property = literal]; throws WbemError InvalidQuery.
WqlQuery parseWql(const QString& query);

// Whether an object's property equals the query's literal (exact, case-sensitive); true when
// the query has no WHERE clause.
bool matchesWhere(const SWbemObject& object, const WqlQuery& query);

class WbemProvider {
public:
    virtual ~WbemProvider() = default;
    // Binds the computer of the moniker or throws WbemError.
    virtual std::shared_ptr<WbemServicesImpl> bind(const Moniker& moniker) = 0;
};

// The provider for hosts that are not the local computer. Without one, binding a remote host
// fails with RpcUnavailable.
void setRemoteProvider(std::shared_ptr<WbemProvider> provider);

// The provider that serves the local computer.
std::shared_ptr<WbemProvider> localProvider();

// While alive, every GetObject goes to the given provider, whatever the host (tests).
class ScopedProviderOverride {
public:
    explicit ScopedProviderOverride(std::shared_ptr<WbemProvider> provider);
    ~ScopedProviderOverride();
    ScopedProviderOverride(const ScopedProviderOverride&) = delete;
    ScopedProviderOverride& operator=(const ScopedProviderOverride&) = delete;

private:
    std::shared_ptr<WbemProvider> previous_;
};

}  // namespace zarvik::wmi
