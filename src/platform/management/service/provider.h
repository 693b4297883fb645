#pragma once

// What a provider implements, and how providers plug into GetObject: a moniker names a
// computer; the local computer goes to the local provider, any other to the remote provider.
// Start-up registers both; tests may route every bind to a provider of their own.

#include "platform/management/service/wbem.h"

#include <QString>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zarvik::wmi {

class WbemObjectImpl;

// What a provider implements to terminate its objects: always as one batch, of the one object
// of SWbemObject::Terminate or of all those of terminateAll.
class WbemBatchTerminator {
public:
    virtual ~WbemBatchTerminator() = default;
    // Terminates objects, each one whose batchTerminator() is this, as one batch, and writes
    // each one's outcome to the same place of outcomes, which has one place per object. May
    // throw WbemError when the batch as a whole cannot be carried; every object then has that
    // failure.
    virtual void terminateBatch(const std::vector<const WbemObjectImpl*>& objects,
                                std::span<TerminateOutcome> outcomes) = 0;

    // Ending as administrator what a batch was refused (as_administrator.h). Where: the
    // computer's name for the question, empty for this one; nothing when it cannot be done
    // there (no helper, a login that is root already). May ask the computer.
    virtual std::optional<QString> administratorComputer() { return std::nullopt; }
    // As terminateBatch, as administrator; the system asks the user meanwhile. Throws WbemError
    // whose description is the reason when it could not be done at all (cancelled, not
    // authorised).
    virtual void terminateBatchAsAdministrator(const std::vector<const WbemObjectImpl*>& objects,
                                               std::span<TerminateOutcome> outcomes);
};

// What a provider implements for one object.
class WbemObjectImpl {
public:
    virtual ~WbemObjectImpl() = default;
    virtual QString className() const = 0;
    // See SWbemObject::Get.
    virtual QVariant property(const QString& name) const = 0;
    // What terminates this object, alone or together with others of its kind; null (the
    // default): the class has no method Terminate.
    virtual WbemBatchTerminator* batchTerminator() const { return nullptr; }
};

// What a provider implements for a query's results.
class WbemObjectSetImpl {
public:
    virtual ~WbemObjectSetImpl() = default;
    virtual int count() = 0;  // may throw WbemError
    // The next object in delivery order, or nullopt after the last. May throw WbemError.
    virtual std::optional<SWbemObject> next() = 0;
};

// A provider's end of a sink. Callable from any thread; events are queued to the sink's thread
// in the order posted. Posting to a cancelled or destroyed sink does nothing.
class SinkChannel {
public:
    explicit SinkChannel(SWbemSink* sink);
    void postObjects(std::vector<SWbemObject> objects);
    void postCompleted(qint32 hResult, const WbemError& error);
    void postCompleted() { postCompleted(0, WbemError(0, {})); }
    bool isCancelled() const;

private:
    friend class SWbemSink;
    void detach();
    // The sink as delivery finds it: null once it is cancelled or destroyed.
    SWbemSink* deliveredTo() const;
    mutable std::mutex mutex_;
    SWbemSink* sink_;
    bool completed_ = false;
};

// A parsed WQL query: SELECT * FROM className [WHERE property = literal].
struct WqlQuery {
    QString className;
    QString whereProperty;  // empty: no WHERE clause
    QVariant whereValue;    // QString or qint64
};

// What a provider implements for one bound computer.
class WbemServicesImpl {
public:
    virtual ~WbemServicesImpl() = default;
    // Must return at once; the objects follow through the channel.
    virtual void instancesOfAsync(std::shared_ptr<SinkChannel> channel,
                                  const QString& className) = 0;
    // Throws WbemError (for example InvalidClass).
    virtual SWbemObjectSet execQuery(const WqlQuery& query) = 0;
};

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

// The providers for the local computer and for every other host. Without one, binding such a
// host fails with RpcUnavailable.
void setLocalProvider(std::shared_ptr<WbemProvider> provider);
void setRemoteProvider(std::shared_ptr<WbemProvider> provider);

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
