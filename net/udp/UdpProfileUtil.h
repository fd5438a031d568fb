#pragma once

namespace UDPProfile {

class UdpProfileServer;

class UdpProfileUtil {
  public:
    static constexpr int sMessageSize = 10240;  // receive buffer, bytes

    // A new engine object "udp_profiler" kept across scene loads, carrying the server component.
    static UdpProfileServer* CreateServer();
    static UdpProfileServer* CreateServer(int port);
    static UdpProfileServer* CreateServerAndStart(int port);
};

}  // namespace UDPProfile
