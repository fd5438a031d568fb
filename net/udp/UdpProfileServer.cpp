/*
 * Receives UDP datagrams on a thread of its own and logs each one as escaped text. InitSocket
 * opens and binds the socket, then starts the thread in ReceiveLoop; SocketQuit raises the quit
 * flag, shuts the socket down and joins the thread before it closes the descriptor. A non-negative
 * socket_ means there is something to tear down, so a second InitSocket does nothing until
 * SocketQuit has run.
 */
#include "net/udp/UdpProfileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "net/udp/UdpProfileUtil.h"

namespace UDPProfile {

std::string UdpProfileServer::EscapeForLog(const std::uint8_t* data, std::size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        // The backslash is escaped too, so the literal text \x41 in a datagram is logged as
        // \x5Cx41 and can't be mistaken for an escaped byte.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(static_cast<char>(byte));
        } else {
            text.append("\\x").push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 0xF]);
        }
    }
    return text;
}

void UdpProfileServer::InitSocket() {
    if (socket_ >= 0) return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        engine::Log::Error(std::string("UDP profiler cannot open a socket: ") + std::strerror(errno));
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(bindAnyAddress_ ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        engine::Log::Error("UDP profiler cannot bind port " + std::to_string(port_) + ": " +
                           std::strerror(errno));
        ::close(fd);
        return;
    }
    // For port 0 the system picks the port, so the bound address is read back into the same struct
    // before the port and text are taken from it.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        boundPort_.store(ntohs(address.sin_port));
    char text[INET_ADDRSTRLEN] = {};
    boundAddress_ = ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
    socket_ = fd;
    // The descriptor and the cleared flag must be in place before the thread starts, because
    // ReceiveLoop reads both at once.
    quitting_.store(false);
    engine::Log::Info("waiting for UDP dgram");
    connectThread_ = std::thread([this] { ReceiveLoop(); });
}

void UdpProfileServer::ReceiveLoop() {
    for (;;) {
        recvData_.assign(UdpProfileUtil::sMessageSize, 0);
        recvLen_ = ::recv(socket_, recvData_.data(), recvData_.size(), 0);
        // Tested before the length, so that whatever a receive woken by SocketQuit returns is not
        // logged as a datagram.
        if (quitting_.load()) return;
        if (recvLen_ < 0) {
            if (errno == EINTR) continue;
            return;  // the socket broke: nothing more will arrive
        }
        recvStr_ = EscapeForLog(recvData_.data(), static_cast<std::size_t>(recvLen_));
        engine::Log::Info("Profile recieve: " + recvStr_);
    }
}

void UdpProfileServer::SocketQuit() {
    if (socket_ >= 0) {
        quitting_.store(true);
        // Wakes the blocking receive; the thread sees the quit flag and ends.
        ::shutdown(socket_, SHUT_RDWR);
        // Joining before the close keeps the thread from calling recv on a descriptor number the
        // system may already have reused.
        if (connectThread_.joinable()) connectThread_.join();
        ::close(socket_);
        socket_ = -1;
        boundPort_.store(0);
        boundAddress_.clear();
    }
    engine::Log::Info("disconnect");
}

void UdpProfileServer::OnDestroy() {
    if (socket_ >= 0) SocketQuit();
}

}  // namespace UDPProfile
