#pragma once

// How long a remote computer may take to answer (PROTOCOL.md, "Deadlines"). The total time of
// a request is not extended by the bytes of its answer, so that a remote that drips its answer
// cannot hold a call for longer.

#include <chrono>

namespace zarvik::wmi::remote {

struct Timeouts {
    // A synchronous request (the termination's listing with its full names, a batch of
    // terminations): the user waits for it.
    std::chrono::milliseconds answer{30000};
    // What a batch of terminations, of one process or many, adds: the remote waits up to
    // about a second for its processes to end after SIGTERM, and again after SIGKILL, all of
    // them together...
    std::chrono::milliseconds batchGrace{2500};
    // ...and a little per process for checking and signalling it.
    std::chrono::milliseconds perProcess{10};
    // The asynchronous listing with its full names: generous, since the window stays usable
    // and a very large computer takes long over a slow link.
    std::chrono::milliseconds listing{300000};
    // The longest silence within any answer, when nothing arrives at all.
    std::chrono::milliseconds pause{30000};
};

}  // namespace zarvik::wmi::remote
