#pragma once

#include <QString>

namespace zarvik::wmi {
class WbemError;
}

namespace zarvik::ui {

// The message shown when a listing cannot start (its bind fails) or its enumeration ends in
// failure: "Error: " + the failure's description
// + " [0x" + its code in upper-case hexadecimal + "]". A negative code shows as its 32-bit two's
// complement.
QString listingFailureMessage(qint32 iHResult, const zarvik::wmi::WbemError& error);

}  // namespace zarvik::ui
