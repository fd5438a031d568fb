#pragma once

namespace QV::WNet {

// A connection's status as the application sees it.
enum class WNetConnectStatus {
    InvalidConnect = 0,  // nothing to report: no channel, unknown id, channel not started
    Unconnected = 1,
    Connecting = 2,
    VerifyConnecting = 3,  // socket connected, waiting for the server's handshake frame
    Reconnecting = 4,
    Connected = 5,
    Disconnecting = 6,  // not used by the TCP session
    Disconnected = 7,
};

}  // namespace QV::WNet
