#pragma once

// Which host texts may be handed to ssh as its destination.

#include <QString>
#include <optional>

namespace zarvik::wmi::remote {

// The destination argument for ssh for a host text of the form [user@]host, where host is a
// DNS name, an IPv4 address, a bracketed IPv6 address (passed to ssh without its brackets) or
// a name from the user's SSH configuration, and user is everything before the last '@', as ssh
// reads it (a domain account such as ad.user@corp.example included). Nothing for anything
// else: an empty part, a leading '-', blanks, control characters, shell characters or any
// other character a user or host name cannot hold, so that the text can never be read as an
// option or a command.
std::optional<QString> sshDestination(const QString& host);

}  // namespace zarvik::wmi::remote
