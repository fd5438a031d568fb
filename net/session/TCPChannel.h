#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/client/IPAddress.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/session/SessionChannel.h"
#include "net/session/WNetConnectContext.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"
#include "net/wire/WNetSafeQueue.h"

namespace QV::WNet::detail {
class NetIoThread;
class TCPChannelSocket;
struct SocketEvent;
}  // namespace QV::WNet::detail

namespace QV::WNet::TCPService {

class TCPChannel;

// What a channel needs of the connection that made it, beyond the session core's needs. Called on the
// network thread only, from inside the channel's constructor, Connect, Update, Send, Reconnect,
// ForceProbeNetwork and Close. The owner outlives its channels.
class ITCPChannelOwner : public ISessionChannelOwner {
  public:
    // "" for a connect by address.
    virtual const std::string& DomainName() const = 0;
    // Milliseconds the name resolution took; 0 for a connect by address.
    virtual double ResolveDnsTime() const = 0;

    // An event message: the text as its error text, server address = the master channel's IP text or the
    // domain name, port = the connection's port.
    virtual std::unique_ptr<QV::WNet::Impl::WNetIncomingMessage> CreateLoggingMessage(
        WNetIncomingMessageType kind, std::string text) = 0;

    // The channel's first handshake arrived, or its first connect failed. Called in the middle of the
    // channel's own work: note the channel and act on it in the owner's next step; never close or destroy
    // it inside these calls.
    virtual void ChannelConnectVerifySuccess(TCPChannel& channel) = 0;
    virtual void ChannelConnectVerifyFailed(TCPChannel& channel) = 0;
};

// One enciphered session over one TCP socket to one fixed server address: connect, handshake and key
// exchange, framing both ways, heartbeat, kick notices and the silent reconnect with resend.
//
// Threads: everything public runs on the network thread, except ReadMessage, which may also be called
// from one other thread at a time (the application queue is locked). Socket completions run on the
// library's I/O thread and touch only the current socket's own record (ring, frame cutting, send buffer);
// what they find is queued and acted on by the next Update, so the session state has one thread.
class TCPChannel final : public SessionChannel {
  public:
    // Does not connect. Throws WNetException "Invalid address family : {0}" for an end point that is
    // neither IPv4 nor IPv6. `ownerConnection` must outlive the channel.
    TCPChannel(ITCPChannelOwner& ownerConnection, const IPEndPoint& endPoint);
    // Closes the socket; completions still in flight find it closed and do nothing.
    ~TCPChannel() override;

    IPEndPoint RemoteEndPoint() const override { return remoteEndPoint_; }
    // One pass: socket results, send, receive, heartbeat, connect timer, reconnect countdown.
    void Update() override;
    // Ends the channel for good.
    void Close() override;
    // The oldest data message or session event; null when there is none.
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override;

    // Starts the asynchronous connect to the channel's own end point (the arguments are not used); nothing
    // while the channel has a socket.
    void Connect(const IPAddress& ipAddress, int port);

    // For a connection whose master changes before the first Connected: the messages sent so far and not
    // yet on the wire, in seq order; the new master takes them through Send (and numbers them anew).
    std::vector<std::unique_ptr<QV::WNet::Impl::WNetOutgoingMessage>> TakeWaitingSendMessages();

  private:
    // The core's hooks.
    bool HasTransport() const override { return socket_ != nullptr; }
    void ConnectInternalAsync() override;
    void Disconnect(int code, bool serverRefuse = false) override;
    void LogConnectStatusChange(WNetConnectStatus status, int code, bool serverRefuse) override;
    IncomingPtr CreateErrorEvent(const std::string& text) override;
    void QueueForApplication(IncomingPtr message) override;
    void OnConnectVerified() override { ownerConnection_.ChannelConnectVerifySuccess(*this); }
    void OnConnectVerifyFailed() override { ownerConnection_.ChannelConnectVerifyFailed(*this); }

    // Socket.
    void DrainSocketEvents();
    void HandleSocketEvent(detail::SocketEvent& event);
    void OnConnectFailed(int socketError, const std::string& socketErrorName);
    void HandleSocketError(int socketError, const std::string& text, int reportCode);
    void OnServerClosed();

    // Data path.
    void SendUpdate();
    void StartSendAsync();
    void ReceiveUpdate();

    ITCPChannelOwner& ownerConnection_;
    const IPEndPoint remoteEndPoint_;
    std::shared_ptr<detail::NetIoThread> ioThread_;
    std::shared_ptr<detail::TCPChannelSocket> socket_;  // the current socket; none between attempts

    // A server close waits for the bodies that came before it; it is dropped when its socket is gone by
    // then (a reset seen as a close on the read side and an error on the send side starts a reconnect).
    struct ServerDisconnect {
        IncomingPtr event;
        std::weak_ptr<detail::TCPChannelSocket> socket;
    };
    std::deque<ServerDisconnect> serverDisconnectMessageQueue_;  // at most one is acted on per pass
    WNetSafeQueue<IncomingPtr> releasedIncomingMessage_{10};     // the application queue
};

}  // namespace QV::WNet::TCPService
