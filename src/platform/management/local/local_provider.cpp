#include "platform/management/local/local_provider.h"

#include "platform/management/local/local_classes.h"
#include "platform/management/local/local_terminator.h"
#include "platform/management/local/pkexec_terminator.h"
#include "platform/management/service/object_set.h"

#include <QThreadPool>

namespace zarvik::wmi {
namespace {

// Objects per queued delivery: small enough that one delivery never holds the UI thread for
// long, large enough that thousands of processes take few events.
constexpr std::size_t batchSize = 64;

void completeWithError(SinkChannel& channel, const WbemError& error) {
    channel.postCompleted(qint32(error.code()), error);
}

// Runs on a pool thread: reads the class and posts its instances in batches, then the one
// completion. Stops early once the sink is gone.
void enumerateInto(const std::shared_ptr<SinkChannel>& channel, const LocalClass& localClass) {
    std::vector<SWbemObject> batch;
    batch.reserve(batchSize);
    const auto flush = [&] {
        if (!batch.empty())
            channel->postObjects(std::exchange(batch, {}));
        batch.reserve(batchSize);
    };
    try {
        localClass.enumerate([&](const SWbemObject& object) {
            batch.push_back(object);
            if (batch.size() == batchSize)
                flush();
            return !channel->isCancelled();
        });
        flush();
        channel->postCompleted();
    } catch (const WbemError& error) {
        flush();
        completeWithError(*channel, error);
    } catch (const std::exception& error) {
        flush();
        completeWithError(*channel, WbemError::fromCode(WbemCode::GenericFailure,
                                                        QString::fromLocal8Bit(error.what())));
    }
}

// A WHERE on a property the class does not have is a fault of the query.
bool matches(const SWbemObject& object, const WqlQuery& query) {
    try {
        return matchesWhere(object, query);
    } catch (const WbemError& error) {
        if (error.code() == WbemCode::NotFound)
            throw WbemError::fromCode(WbemCode::InvalidQuery, query.whereProperty);
        throw;
    }
}

class LocalServices : public WbemServicesImpl {
public:
    void instancesOfAsync(std::shared_ptr<SinkChannel> channel, const QString& className) override {
        const LocalClass* localClass = findLocalClass(className);
        if (!localClass) {
            completeWithError(*channel, WbemError::fromCode(WbemCode::InvalidClass, className));
            return;
        }
        QThreadPool::globalInstance()->start(
            [channel = std::move(channel), localClass] { enumerateInto(channel, *localClass); });
    }

    SWbemObjectSet execQuery(const WqlQuery& query) override {
        const LocalClass* localClass = findLocalClass(query.className);
        if (!localClass)
            throw WbemError::fromCode(WbemCode::InvalidClass, query.className);
        std::vector<SWbemObject> matching;
        const InstanceVisitor collect = [&](const SWbemObject& object) {
            if (matches(object, query))
                matching.push_back(object);
            return true;
        };
        // The termination's query names one process name: the others need not be read whole.
        if (localClass->enumerateNamed &&
            query.whereProperty.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 &&
            query.whereValue.metaType().id() == QMetaType::QString)
            localClass->enumerateNamed(query.whereValue.toString(), collect);
        else
            localClass->enumerate(collect);
        return SWbemObjectSet(std::make_shared<VectorObjectSet>(std::move(matching)));
    }
};

class LocalProvider : public WbemProvider {
public:
    std::shared_ptr<WbemServicesImpl> bind(const Moniker&) override {
        return std::make_shared<LocalServices>();
    }
};

}  // namespace

std::shared_ptr<WbemProvider> makeLocalProvider(const QString& terminateHelper) {
    // Every process object of this computer shares one terminator.
    localTerminator()->setAdministrator(
        terminateHelper.isEmpty() ? nullptr : std::make_shared<PkexecTerminator>(terminateHelper));
    return std::make_shared<LocalProvider>();
}

}  // namespace zarvik::wmi
