#pragma once

// The provider for computers other than this one: the management service over the system's
// OpenSSH client, with nothing installed on the other side; the agent it sends needs sh, /proc
// and a few tools of the base system (PROTOCOL.md).

#include "platform/management/remote/remote_timeouts.h"
#include "platform/management/service/provider.h"

#include <functional>
#include <memory>

namespace zarvik::wmi {

// Binds [user@]host through ssh, reusing the live session of an earlier bind of the same
// destination. sshCommandText is asked at every bind for the user's ssh command ("" or unset:
// plain ssh), so that a changed setting takes effect with the next session. askpassProgram is
// the helper that puts ssh's questions (password, passphrase, unknown host key) to the user;
// empty: none, and ssh asks nothing. Tests shorten the timeouts; the program keeps the defaults.
std::shared_ptr<WbemProvider> makeRemoteProvider(std::function<QString()> sshCommandText = {},
                                                 QString askpassProgram = {},
                                                 remote::Timeouts timeouts = {});

// Ends every remote session of this process now, ssh and what it started (its askpass helper)
// included, and waits for them (a second at most): for a program that is about to exit. Safe
// from any thread, also while the UI thread is busy.
void endRemoteSessions();

}  // namespace zarvik::wmi
