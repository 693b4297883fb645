// Placeholder parsers until the real moniker and WQL parsers land.
#include "platform/management/provider.h"

namespace zarvik::wmi {

Moniker parseMoniker(const QString& moniker) {
    Q_UNUSED(moniker);
    return Moniker{};
}

// Throws for any query, handing its text to the error.
WqlQuery parseWql(const QString& query) {
    throw WbemError::fromCode(WbemCode::InvalidQuery, query);
}

// Without a where property there is no condition, and the object matches. Otherwise its value must
// compare equal to whereValue as a whole.
bool matchesWhere(const SWbemObject& object, const WqlQuery& query) {
    if (query.whereProperty.isEmpty())
        return true;
    return object.Get(query.whereProperty) == query.whereValue;
}

std::shared_ptr<WbemProvider> localProvider() {
    throw WbemError::fromCode(WbemCode::NotSupported, QStringLiteral("local provider"));
}

}  // namespace zarvik::wmi
