/*
 * Screens a typed password before it is handed to sudo and answers with the first reason against
 * it, or nullopt.
 */
#include "platform/management/remote/sudo_password.h"

namespace zarvik::wmi::remote {

std::optional<QString> sudoPasswordProblem(QByteArrayView password) {
    if (password.contains('\n') || password.contains('\r'))
        return QStringLiteral("the password holds a line break, which sudo cannot take");
    // Counts bytes, not characters: 1,022 bytes pass and 1,023 are refused.
    if (password.size() > maxSudoPassword)
        return QStringLiteral("the password is longer than sudo reads (%1 bytes at most)")
            .arg(maxSudoPassword);
    return std::nullopt;
}

}  // namespace zarvik::wmi::remote
