/*
 * Finds the one terminator that a set of objects shares and passes it the question, or the work,
 * of ending them as administrator. Both entry points unwrap the objects into raw pointers, which
 * stay valid because the caller's vector keeps the objects for the whole call. Where no shared
 * terminator is found, the question gets nullopt, while the work reports a failure in every
 * outcome instead of throwing.
 */
#include "platform/management/service/as_administrator.h"

#include "platform/management/service/provider.h"

namespace zarvik::wmi {

namespace {

// The one terminator of all the objects, or null when they have none or several.
WbemBatchTerminator* sharedTerminator(const std::vector<const WbemObjectImpl*>& objects) {
    WbemBatchTerminator* shared = nullptr;
    for (const WbemObjectImpl* object : objects) {
        WbemBatchTerminator* batch = object ? object->batchTerminator() : nullptr;
        // A null object, an object without a terminator or a second terminator ends the search, so
        // a mixed batch is never passed on. An empty list gives null as well, by leaving the loop
        // unentered.
        if (!batch || (shared && batch != shared))
            return nullptr;
        shared = batch;
    }
    return shared;
}

}  // namespace

std::optional<QString> administratorComputer(const std::vector<SWbemObject>& objects) {
    std::vector<const WbemObjectImpl*> impls;
    impls.reserve(objects.size());
    for (const SWbemObject& object : objects)
        impls.push_back(object.impl_.get());
    WbemBatchTerminator* batch = sharedTerminator(impls);
    if (!batch)
        return std::nullopt;
    return batch->administratorComputer();
}

std::vector<TerminateOutcome> terminateAllAsAdministrator(const std::vector<SWbemObject>& objects) {
    std::vector<TerminateOutcome> outcomes(objects.size());
    std::vector<const WbemObjectImpl*> impls;
    impls.reserve(objects.size());
    for (const SWbemObject& object : objects)
        impls.push_back(object.impl_.get());
    WbemBatchTerminator* batch = sharedTerminator(impls);
    if (!batch) {
        const WbemError refused = WbemError::fromCode(
            WbemCode::NotSupported, QStringLiteral("not one computer's processes"));
        for (TerminateOutcome& outcome : outcomes)
            outcome.failure = refused;
        return outcomes;
    }
    try {
        batch->terminateBatchAsAdministrator(impls, outcomes);
    } catch (const WbemError& error) {
        // Overwrites every place, including those the batch may have filled before it threw, so
        // that no partial result is mixed with the failure.
        for (TerminateOutcome& outcome : outcomes)
            outcome = TerminateOutcome{std::nullopt, error};
    }
    return outcomes;
}

// A terminator that does not override this refuses by throwing, which terminateAllAsAdministrator
// turns into one failure per object.
void WbemBatchTerminator::terminateBatchAsAdministrator(const std::vector<const WbemObjectImpl*>&,
                                                        std::span<TerminateOutcome>) {
    throw WbemError::fromCode(WbemCode::NotSupported,
                              QStringLiteral("cannot end processes as administrator there"));
}

}  // namespace zarvik::wmi
