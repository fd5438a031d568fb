#pragma once

namespace QV::WNet {

// What a channel's session is doing, beside its status.
enum class WNetConnectContext {
    Invalid = 0,     // no session to keep: after a kick, a refusal or a given-up reconnect
    NewConnect = 1,  // first connect, and the normal state of an established session
    Reconnect = 2,   // silent reconnect under way
};

}  // namespace QV::WNet
