#pragma once

// What of a typed password can be given to sudo: it reads its password from the session as one
// line, at most 1,023 bytes of it (its own buffer), and stops at a line break or a carriage
// return. A password it would not read whole would leave the rest in the session, for sudo's
// next attempt or the agent's next request; so such a password is not sent at all.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace zarvik::wmi::remote {

// The longest password sudo reads together with the line break that ends it.
inline constexpr qsizetype maxSudoPassword = 1022;

// Why the password cannot be given to sudo, in words for the user; nothing when it can.
std::optional<QString> sudoPasswordProblem(QByteArrayView password);

}  // namespace zarvik::wmi::remote
