/*
 * Builds the profile server on a new engine node; each creation method extends the one before it,
 * and only the last opens the socket.
 */
#include "net/udp/UdpProfileUtil.h"

#include "engine/core/Node.h"
#include "net/udp/UdpProfileServer.h"

namespace UDPProfile {

UdpProfileServer* UdpProfileUtil::CreateServer() {
    engine::Node* node = engine::Node::Create("udp_profiler");
    node->SetSurvivesSceneLoads(true);
    return node->AddComponent<UdpProfileServer>();
}

UdpProfileServer* UdpProfileUtil::CreateServer(int port) {
    UdpProfileServer* server = CreateServer();
    server->SetPort(port);
    return server;
}

UdpProfileServer* UdpProfileUtil::CreateServerAndStart(int port) {
    UdpProfileServer* server = CreateServer(port);
    // The port must be set by now, because InitSocket reads it when binding.
    server->InitSocket();
    return server;
}

}  // namespace UDPProfile
