#pragma once

// The provider for computers other than this one: the management service over the system's
// OpenSSH client, with nothing installed on the other side beyond sh and /proc.

#include "platform/management/provider.h"

#include <memory>

namespace zarvik::wmi {

// Binds [user@]host through ssh (or the words of the setting "SshCommand" of section
// "Remote"), reusing the live session of an earlier bind of the same destination.
std::shared_ptr<WbemProvider> makeRemoteProvider();

}  // namespace zarvik::wmi
