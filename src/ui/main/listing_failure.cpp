#include "ui/main/listing_failure.h"

#include "platform/management/service/wbem.h"

using namespace zarvik::wmi;

namespace zarvik::ui {

QString listingFailureMessage(qint32 iHResult, const WbemError& error) {
    const quint32 code = quint32(iHResult);
    // A provider that gave no words for its failure still gets the service's standard ones.
    const QString description = error.description().isEmpty()
                                    ? WbemError::fromCode(code).description()
                                    : error.description();
    return QStringLiteral("Error: ") + description + QStringLiteral(" [0x") +
           QString::number(code, 16).toUpper() + QStringLiteral("]");
}

}  // namespace zarvik::ui
