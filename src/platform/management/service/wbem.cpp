/*
 * Connects the objects that callers use with the implementations that providers supply. Reads and
 * queries are forwarded directly, while terminations are first grouped by terminator. Asynchronous
 * results take a longer path: a provider posts to the SinkChannel, which queues a call to the
 * sink's thread, and that call asks the channel again before it emits the signal. Sink and channel
 * share one link, the channel's sink pointer, which Cancel and the destructor clear under the
 * mutex. Retiring a sink clears it too, but puts off freeing the sink while one of its signals is
 * being handled.
 */
#include "platform/management/service/wbem.h"

#include "platform/management/service/provider.h"

#include <QHash>
#include <QMetaObject>
#include <algorithm>

namespace zarvik::wmi {
namespace {

QString standardDescription(quint32 code) {
    static const QHash<quint32, QString> descriptions = {
        {WbemCode::GenericFailure, QStringLiteral("Generic failure")},
        {WbemCode::NotFound, QStringLiteral("Not found")},
        {WbemCode::AccessDenied, QStringLiteral("Access denied")},
        {WbemCode::InvalidParameter, QStringLiteral("Invalid parameter")},
        {WbemCode::NotSupported, QStringLiteral("Not supported")},
        {WbemCode::InvalidNamespace, QStringLiteral("Invalid namespace")},
        {WbemCode::InvalidClass, QStringLiteral("Invalid class")},
        {WbemCode::InvalidQuery, QStringLiteral("Invalid query")},
        {WbemCode::InvalidQueryLanguage, QStringLiteral("Invalid query language")},
        {WbemCode::InvalidSyntax, QStringLiteral("Invalid syntax")},
        {WbemCode::RpcUnavailable, QStringLiteral("The RPC server is unavailable.")},
    };
    return descriptions.value(code, QStringLiteral("Unknown failure"));
}

}  // namespace

// The parameter has been moved from by the time what_ is set, so the member is read instead.
// Members are initialised in order of declaration, so description_ has to be declared before
// what_.
WbemError::WbemError(quint32 code, QString description)
    : code_(code), description_(std::move(description)), what_(description_.toUtf8()) {}

// A detail is appended after a colon: NotFound with "x" reads "Not found: x".
WbemError WbemError::fromCode(quint32 code, const QString& detail) {
    QString description = standardDescription(code);
    if (!detail.isEmpty())
        description += QStringLiteral(": ") + detail;
    return WbemError(code, description);
}

// An empty object gives an empty class name here, while Get throws.
QString SWbemObject::Class() const {
    return impl_ ? impl_->className() : QString();
}

QVariant SWbemObject::Get(const QString& name) const {
    if (!impl_)
        throw WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("no object"));
    return impl_->property(name);
}

qint32 SWbemObject::Terminate() const {
    // One object is a batch of one: the same checks, signals and waits as for many.
    TerminateOutcome outcome = std::move(terminateAll({*this}).front());
    if (outcome.failure)
        throw *outcome.failure;
    // An outcome with neither failure nor result is reported as OtherFailure, never as success.
    return outcome.result.value_or(TerminateResult::OtherFailure);
}

std::vector<TerminateOutcome> terminateAll(const std::vector<SWbemObject>& objects) {
    std::vector<TerminateOutcome> outcomes(objects.size());
    // The objects of one terminator go together, in the order given.
    std::vector<WbemBatchTerminator*> batches;
    // members[b] lists the positions in objects that belong to batches[b]. For terminators A, B, A
    // the lists are {0, 2} and {1}, so the second result of A's batch goes back to outcomes[2].
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const WbemObjectImpl* impl = objects[i].impl_.get();
        if (!impl) {
            // Only this object's outcome fails; the others are still ended.
            outcomes[i].failure =
                WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("no object"));
            continue;
        }
        WbemBatchTerminator* batch = impl->batchTerminator();
        if (!batch) {
            outcomes[i].failure = WbemError::fromCode(
                WbemCode::NotSupported,
                QStringLiteral("%1 has no method Terminate").arg(impl->className()));
            continue;
        }
        const auto known = std::find(batches.begin(), batches.end(), batch);
        if (known == batches.end()) {
            batches.push_back(batch);
            members.push_back({i});
        } else {
            members[std::size_t(known - batches.begin())].push_back(i);
        }
    }
    for (std::size_t b = 0; b < batches.size(); ++b) {
        std::vector<const WbemObjectImpl*> batchObjects;
        batchObjects.reserve(members[b].size());
        for (std::size_t index : members[b])
            batchObjects.push_back(objects[index].impl_.get());
        std::vector<TerminateOutcome> results(batchObjects.size());
        try {
            // The batch writes to its own results, which are moved to the callers' places only
            // after it returns. A WbemError therefore marks this whole batch as failed and the
            // loop goes on with the next terminator; an exception of another type leaves the
            // function.
            batches[b]->terminateBatch(batchObjects, results);
            for (std::size_t k = 0; k < results.size(); ++k)
                outcomes[members[b][k]] = std::move(results[k]);
        } catch (const WbemError& error) {
            for (std::size_t index : members[b])
                outcomes[index] = TerminateOutcome{std::nullopt, error};
        }
    }
    return outcomes;
}

int SWbemObjectSet::Count() const {
    if (!impl_)
        throw WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("no result set"));
    return impl_->count();
}

std::optional<SWbemObject> SWbemObjectSet::Next() {
    if (!impl_)
        throw WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("no result set"));
    return impl_->next();
}

SWbemSink::SWbemSink(QObject* parent)
    : QObject(parent), channel_(std::make_shared<SinkChannel>(this)) {}

SWbemSink::~SWbemSink() {
    // Waits for the channel's mutex, so a post under way on another thread has finished using the
    // sink pointer before the sink goes away.
    channel_->detach();
}

void SWbemSink::Cancel() {
    channel_->detach();
}

void SWbemSink::retire(std::unique_ptr<SWbemSink> sink) {
    if (!sink)
        return;
    // Cancelling first stops the signals not yet emitted. With no delivery running, the unique_ptr
    // then frees the sink on return. The counter is read without a lock, so this belongs on the
    // sink's thread.
    sink->Cancel();
    if (sink->delivering_ == 0)
        return;
    // The last delivery to return frees it.
    SWbemSink* delivering = sink.release();
    delivering->retired_ = true;
}

namespace {

// Counts an event of the sink as being handled while alive; the last one out frees a sink that
// was retired meanwhile, once control is back in the event loop that delivered it.
class Delivery {
public:
    explicit Delivery(SWbemSink* sink, int& delivering, const bool& retired)
        : sink_(sink), delivering_(delivering), retired_(retired) {
        ++delivering_;
    }
    ~Delivery() {
        // A count is needed because deliveries nest: an OnObjectReady handler that runs an event
        // loop can receive OnCompleted inside it, taking the count to 2. Only the outer return
        // brings it to 0. The deletion is deferred because the code that emitted the signal is
        // still on the stack.
        if (--delivering_ == 0 && retired_)
            sink_->deleteLater();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    SWbemSink* sink_;
    int& delivering_;
    const bool& retired_;
};

}  // namespace

SinkChannel::SinkChannel(SWbemSink* sink) : sink_(sink) {}

void SinkChannel::detach() {
    std::lock_guard lock(mutex_);
    // Nothing sets the pointer again, so a cancelled sink stays cancelled.
    sink_ = nullptr;
}

SWbemSink* SinkChannel::deliveredTo() const {
    std::lock_guard lock(mutex_);
    // The lock covers the read alone, so the result may be used only on the thread where the sink
    // is cancelled and destroyed.
    return sink_;
}

// Also true once completion has been posted, since nothing more would be accepted then.
bool SinkChannel::isCancelled() const {
    std::lock_guard lock(mutex_);
    return sink_ == nullptr || completed_;
}

// Events are queued with the sink as context, so Qt drops them if the sink is destroyed; the
// channel is asked again at delivery, so a sink cancelled meanwhile gets nothing either.
void SinkChannel::postObjects(std::vector<SWbemObject> objects) {
    // Held until the event is queued, so that the sink cannot detach and be destroyed between the
    // test and the use of its pointer.
    std::lock_guard lock(mutex_);
    if (!sink_ || completed_)
        return;
    // The queued call owns a share of the channel, which therefore lives until the call has run,
    // even if sink and provider have let go of it.
    auto self = sink_->channel_;
    QMetaObject::invokeMethod(
        sink_,
        [self, objects = std::move(objects)] {
            SWbemSink* sink = self->deliveredTo();
            if (!sink)
                return;
            const Delivery delivery(sink, sink->delivering_, sink->retired_);
            for (const SWbemObject& object : objects) {
                // A handler may cancel or retire the sink between two objects; the rest of the
                // batch is then dropped. A retired sink is still alive here because the delivery
                // counts it.
                if (!self->deliveredTo())
                    return;
                emit sink->OnObjectReady(object);
            }
        },
        Qt::QueuedConnection);
}

void SinkChannel::postCompleted(qint32 hResult, const WbemError& error) {
    std::lock_guard lock(mutex_);
    if (!sink_ || completed_)
        return;
    // Set when posting, not at delivery: later posts are refused at once, while objects queued
    // earlier still arrive before the completion. A second completion is ignored.
    completed_ = true;
    auto self = sink_->channel_;
    QMetaObject::invokeMethod(
        sink_,
        [self, hResult, error] {
            SWbemSink* sink = self->deliveredTo();
            if (!sink)
                return;
            const Delivery delivery(sink, sink->delivering_, sink->retired_);
            emit sink->OnCompleted(hResult, error);
        },
        Qt::QueuedConnection);
}

void SWbemServices::InstancesOfAsync(SWbemSink& sink, const QString& className, qint32 flags) {
    if (!impl_)
        throw WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("not bound"));
    Q_UNUSED(flags);
    // The provider gets the channel, not the sink, so it can go on posting after the sink is gone.
    impl_->instancesOfAsync(sink.channel(), className);
}

SWbemObjectSet SWbemServices::ExecQuery(const QString& query, const QString& language,
                                        qint32 flags) {
    if (!impl_)
        throw WbemError::fromCode(WbemCode::GenericFailure, QStringLiteral("not bound"));
    // The language is checked before the query is parsed, so a wrong language is reported even if
    // the query is malformed too. "wql" is accepted as well.
    if (language.compare(QLatin1String("WQL"), Qt::CaseInsensitive) != 0)
        throw WbemError::fromCode(WbemCode::InvalidQueryLanguage, language);
    Q_UNUSED(flags);
    // A query that does not parse throws here, before the provider is asked.
    return impl_->execQuery(parseWql(query));
}

}  // namespace zarvik::wmi
