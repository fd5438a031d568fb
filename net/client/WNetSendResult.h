#pragma once

namespace QV::WNet {

// A channel answers every send with Queued; FailedNotConnected comes from a connection without a channel
// or an unknown identifier. Sent and Dropped are not used by the TCP session.
enum class WNetSendResult {
    FailedNotConnected = 0,
    Sent = 1,
    Queued = 2,
    Dropped = 3,
};

}  // namespace QV::WNet
