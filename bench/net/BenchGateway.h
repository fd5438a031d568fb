#pragma once
// The local gateway for the network benchmarks: started in-process on loopback with one RSA key made once a
// process, the given script and a time bound longer than any run.

#include <memory>
#include <string>
#include <utility>

#include "tools/gateway/GatewayKey.h"
#include "tools/gateway/GatewayPeer.h"

namespace bench {

// Null when the gateway does not start.
inline std::unique_ptr<gateway::GatewayPeer> StartGateway(gateway::GatewayScript script) {
    static const std::shared_ptr<const gateway::GatewayKey> key = [] {
        std::string error;
        return gateway::GatewayKey::Generate(1024, &error);
    }();
    script.key = key;
    script.maxSeconds = 3600;
    auto peer = std::make_unique<gateway::GatewayPeer>(std::move(script));
    if (!peer->Start()) return nullptr;
    return peer;
}

}  // namespace bench
