#pragma once

// A provider whose objects and failures are set by hand, for tests that need failures no real
// process can produce on demand.

#include "platform/management/service/provider.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <functional>

namespace zarvik::test {

using namespace wmi;

struct MemoryObject {
    QString className;
    // Property names and values; a null QVariant is Null.
    QList<QPair<QString, QVariant>> properties;
    // Names whose read raises a failure although the class has them.
    QSet<QString> failingProperties;
    // What Terminate does for this object, alone or in a batch; unset: returns
    // TerminateResult::Ended. May throw WbemError to refuse the call.
    std::function<qint32()> terminate;
};

class MemoryProvider : public WbemProvider {
public:
    void addObject(MemoryObject object);
    void clearObjects();

    // Binding fails with this error while set.
    void setBindFailure(std::optional<WbemError> error);
    // InstancesOfAsync delivers this many objects, then completes with the error.
    void setEnumerationFailure(int afterObjects, WbemError error);
    // ExecQuery's Count() raises this error while set.
    void setCountFailure(std::optional<WbemError> error);
    // Next() of an ExecQuery result raises the error after this many objects.
    void setFetchFailure(int afterObjects, WbemError error);
    // ExecQuery raises this error while set.
    void setQueryFailure(std::optional<WbemError> error);
    void clearFailures();

    int bindCount() const { return bindCount_; }
    QList<WqlQuery> queries() const { return queries_; }

    std::shared_ptr<WbemServicesImpl> bind(const Moniker& moniker) override;

private:
    friend class MemoryServices;
    QList<MemoryObject> objects_;
    std::optional<WbemError> bindFailure_;
    std::optional<WbemError> countFailure_;
    std::optional<WbemError> queryFailure_;
    std::optional<std::pair<int, WbemError>> enumerationFailure_;
    std::optional<std::pair<int, WbemError>> fetchFailure_;
    int bindCount_ = 0;
    QList<WqlQuery> queries_;
};

}  // namespace zarvik::test
