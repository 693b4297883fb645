/*
 * Serves queries and enumerations from objects and failures that a test sets by hand. Binding
 * hands out a services object that refers back to the provider, so objects and failures set after
 * binding still count at its next call, and the provider must outlive it. Each result holds copies
 * of the matching objects, so later changes to the provider do not reach a result already handed
 * out. A query tries its failures in order: the query failure, an unknown class, then the count
 * and fetch failures, which the result set raises itself.
 */
#include "support/memory_provider.h"

#include <QTimer>

using namespace zarvik::wmi;

namespace zarvik::test {

// Each object of a batch answers for itself, in the order given.
class MemoryTerminator : public WbemBatchTerminator {
public:
    void terminateBatch(const std::vector<const WbemObjectImpl*>& objects,
                        std::span<TerminateOutcome> outcomes) override;
};

class MemoryObjectImpl : public WbemObjectImpl {
public:
    explicit MemoryObjectImpl(MemoryObject object) : object_(std::move(object)) {}

    QString className() const override { return object_.className; }

    QVariant property(const QString& name) const override {
        // Names match in any case, and the first match wins when a name is listed twice.
        for (const auto& [key, value] : object_.properties) {
            if (key.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The lookup uses the spelling stored in properties and is case-sensitive, so
            // failingProperties must spell the name the same way. A name that is only in
            // failingProperties never gets here and ends as NotFound.
            if (object_.failingProperties.contains(key))
                throw WbemError::fromCode(WbemCode::GenericFailure, name);
            return value;
        }
        // Only a name that is not listed raises NotFound; a listed property with a null value is
        // returned as it is.
        throw WbemError::fromCode(WbemCode::NotFound, name);
    }

    qint32 terminate() const {
        return object_.terminate ? object_.terminate() : TerminateResult::Ended;
    }

    WbemBatchTerminator* batchTerminator() const override {
        // One terminator can serve every object because it keeps no state.
        static MemoryTerminator terminator;
        return &terminator;
    }

private:
    MemoryObject object_;
};

// Needs an outcome slot for each object, and objects made by this provider, since the cast is
// unchecked. A WbemError stays in its own slot and the loop goes on: with three objects of which
// the second throws, slots 0 and 2 get a result and slot 1 a failure.
void MemoryTerminator::terminateBatch(const std::vector<const WbemObjectImpl*>& objects,
                                      std::span<TerminateOutcome> outcomes) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        try {
            outcomes[i].result = static_cast<const MemoryObjectImpl*>(objects[i])->terminate();
        } catch (const WbemError& error) {
            outcomes[i].failure = error;
        }
    }
}

class MemoryObjectSet : public WbemObjectSetImpl {
public:
    MemoryObjectSet(std::vector<SWbemObject> objects, std::optional<WbemError> countFailure,
                    std::optional<std::pair<int, WbemError>> fetchFailure)
        : objects_(std::move(objects)), countFailure_(std::move(countFailure)),
          fetchFailure_(std::move(fetchFailure)) {}

    // Gives the full number of objects however many next() has already handed out.
    int count() override {
        if (countFailure_)
            throw *countFailure_;
        return int(objects_.size());
    }

    std::optional<SWbemObject> next() override {
        // Tested before the end of the list, so a failure set after 2 of 2 objects is raised by
        // the third call instead of a normal end. Set after 5 of 2 it is never reached. The
        // position does not move on a throw, so calling again raises the same error.
        if (fetchFailure_ && position_ >= std::size_t(fetchFailure_->first))
            throw fetchFailure_->second;
        if (position_ >= objects_.size())
            return std::nullopt;
        return objects_[position_++];
    }

private:
    std::vector<SWbemObject> objects_;
    std::optional<WbemError> countFailure_;
    std::optional<std::pair<int, WbemError>> fetchFailure_;
    std::size_t position_ = 0;
};

class MemoryServices : public WbemServicesImpl {
public:
    explicit MemoryServices(MemoryProvider& provider) : provider_(provider) {}

    std::vector<SWbemObject> instancesOf(const QString& className) const {
        std::vector<SWbemObject> result;
        for (const MemoryObject& object : provider_.objects_) {
            if (object.className.compare(className, Qt::CaseInsensitive) == 0)
                result.emplace_back(std::make_shared<MemoryObjectImpl>(object));
        }
        return result;
    }

    // Tells a class without instances, which gives an empty result, from one that does not exist,
    // which gives InvalidClass. Adding an object is enough to make its class exist.
    bool hasClass(const QString& className) const {
        for (const MemoryObject& object : provider_.objects_) {
            if (object.className.compare(className, Qt::CaseInsensitive) == 0)
                return true;
        }
        return knownClasses().contains(className.toLower());
    }

    // Keep these names in lower case: hasClass lowers the requested name before looking it up
    // here.
    static QSet<QString> knownClasses() {
        return {QStringLiteral("win32_process"), QStringLiteral("win32_operatingsystem"),
                QStringLiteral("win32_processor"), QStringLiteral("win32_computersystem"),
                QStringLiteral("win32_physicalmemory")};
    }

    void instancesOfAsync(std::shared_ptr<SinkChannel> channel, const QString& className) override {
        // All the provider's state is read now and captured by value. What the test changes before
        // the event loop runs does not alter this delivery, and the callback does not touch the
        // provider.
        std::vector<SWbemObject> objects = instancesOf(className);
        const bool known = hasClass(className);
        const auto failure = provider_.enumerationFailure_;
        // Delivered from the event loop, as a real provider would.
        QTimer::singleShot(0, [channel, objects = std::move(objects), known, failure]() mutable {
            // An unknown class takes precedence over a set enumeration failure.
            if (!known) {
                const WbemError error = WbemError::fromCode(WbemCode::InvalidClass);
                channel->postCompleted(qint32(error.code()), error);
                return;
            }
            // With 3 objects and a failure after 1, one object is posted and then the error. With
            // a failure after 5, all three are posted and the error still follows, unlike in
            // MemoryObjectSet::next().
            if (failure && failure->first < int(objects.size()))
                objects.resize(std::size_t(failure->first));
            channel->postObjects(std::move(objects));
            if (failure)
                channel->postCompleted(qint32(failure->second.code()), failure->second);
            else
                channel->postCompleted();
        });
    }

    SWbemObjectSet execQuery(const WqlQuery& query) override {
        // Recorded before any check, so queries() also lists the queries that were refused.
        provider_.queries_.append(query);
        if (provider_.queryFailure_)
            throw *provider_.queryFailure_;
        if (!hasClass(query.className))
            throw WbemError::fromCode(WbemCode::InvalidClass, query.className);
        std::vector<SWbemObject> matching;
        for (const SWbemObject& object : instancesOf(query.className)) {
            if (matchesWhere(object, query))
                matching.push_back(object);
        }
        // The set gets its own copies of both failures, so clearFailures() does not change a set
        // already returned.
        return SWbemObjectSet(std::make_shared<MemoryObjectSet>(
            std::move(matching), provider_.countFailure_, provider_.fetchFailure_));
    }

private:
    MemoryProvider& provider_;
};

void MemoryProvider::addObject(MemoryObject object) {
    objects_.append(std::move(object));
}

void MemoryProvider::clearObjects() {
    objects_.clear();
}

void MemoryProvider::setBindFailure(std::optional<WbemError> error) {
    bindFailure_ = std::move(error);
}

void MemoryProvider::setEnumerationFailure(int afterObjects, WbemError error) {
    enumerationFailure_ = std::make_pair(afterObjects, std::move(error));
}

void MemoryProvider::setCountFailure(std::optional<WbemError> error) {
    countFailure_ = std::move(error);
}

void MemoryProvider::setFetchFailure(int afterObjects, WbemError error) {
    fetchFailure_ = std::make_pair(afterObjects, std::move(error));
}

void MemoryProvider::setQueryFailure(std::optional<WbemError> error) {
    queryFailure_ = std::move(error);
}

// Objects, recorded queries and the bind count stay as they are.
void MemoryProvider::clearFailures() {
    bindFailure_.reset();
    countFailure_.reset();
    queryFailure_.reset();
    enumerationFailure_.reset();
    fetchFailure_.reset();
}

std::shared_ptr<WbemServicesImpl> MemoryProvider::bind(const Moniker&) {
    // Counted before the failure check, so refused bindings count too. The moniker plays no part
    // in the result.
    ++bindCount_;
    if (bindFailure_)
        throw *bindFailure_;
    return std::make_shared<MemoryServices>(*this);
}

}  // namespace zarvik::test
