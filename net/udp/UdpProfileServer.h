#pragma once
// A developer listener: writes each short text datagram it receives on a UDP port to the engine's console
// log. Nothing in the client starts it.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"

namespace UDPProfile {

class UdpProfileServer : public engine::Component {
  public:
    static constexpr int kDefaultPort = 5566;

    void SetPort(int port) { port_ = port; }
    int Port() const { return port_; }
    // Off by default: the socket is bound to the loopback address only. On binds every local address, so
    // that a profiler on another machine can reach it.
    void SetBindAnyAddress(bool any) { bindAnyAddress_ = any; }
    // The port actually bound (the chosen one for port 0); 0 before InitSocket or after a failed bind.
    int BoundPort() const { return boundPort_.load(); }
    // The address text the socket is bound to; empty without a socket.
    const std::string& BoundAddress() const { return boundAddress_; }

    // Binds an IPv4 datagram socket on the port, logs "waiting for UDP dgram" and starts the receive thread.
    void InitSocket();
    // Closes the socket (which ends the blocking receive), joins the thread, logs "disconnect".
    void SocketQuit();

    void OnQuit() override { SocketQuit(); }
    // The thread never outlives the component.
    void OnDestroy() override;

    // How a datagram is written to the log: printable ASCII as it is, every other byte as \xNN.
    static std::string EscapeForLog(const std::uint8_t* data, std::size_t size);

  private:
    void ReceiveLoop();

    int port_ = kDefaultPort;
    bool bindAnyAddress_ = false;
    int socket_ = -1;  // set before the thread starts, closed after it is joined
    std::atomic<int> boundPort_{0};
    std::string boundAddress_;
    std::atomic<bool> quitting_{false};
    std::thread connectThread_;
    // Receive thread only.
    std::string recvStr_;
    std::vector<std::uint8_t> recvData_;
    long recvLen_ = 0;
};

}  // namespace UDPProfile
