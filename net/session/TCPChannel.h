#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/client/IPAddress.h"
#include "net/client/IWNetChannel.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/session/WNetConnectContext.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetChannelMessageService.h"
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

// What a channel needs of the connection that made it. Called on the network thread only, from inside the
// channel's constructor, Connect, Update, Send, Reconnect, ForceProbeNetwork and Close. The owner outlives
// its channels.
class ITCPChannelOwner {
  public:
    virtual ~ITCPChannelOwner() = default;

    // Read on every pass: the owner keeps it alive and unchanged for the channel's life.
    virtual const WNetConnectConfiguration& Configuration() const = 0;
    // "" for a connect by address.
    virtual const std::string& DomainName() const = 0;
    // Milliseconds the name resolution took; 0 for a connect by address.
    virtual double ResolveDnsTime() const = 0;

    virtual std::unique_ptr<QV::WNet::Impl::WNetOutgoingMessage> CreateOutgoingMessage(
        WNetOutgoingMessageType kind) = 0;
    virtual std::unique_ptr<QV::WNet::Impl::WNetIncomingMessage> CreateIncomingMessage(
        WNetIncomingMessageType kind, std::vector<std::uint8_t> data) = 0;
    // An event message: the text as its error text, server address = the master channel's IP text or the
    // domain name, port = the connection's port.
    virtual std::unique_ptr<QV::WNet::Impl::WNetIncomingMessage> CreateLoggingMessage(
        WNetIncomingMessageType kind, std::string text) = 0;
    virtual void Recycle(std::unique_ptr<QV::WNet::Impl::WNetOutgoingMessage> message) = 0;
    virtual void Recycle(std::unique_ptr<QV::WNet::Impl::WNetIncomingMessage> message) = 0;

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
class TCPChannel final : public IWNetChannel {
  public:
    enum class SmartReconnectStatus {
        None = 0,
        Countdown = 1,     // waiting to try
        TryReconnect = 2,  // an attempt was started
    };

    // Does not connect. Throws WNetException "Invalid address family : {0}" for an end point that is
    // neither IPv4 nor IPv6. `ownerConnection` must outlive the channel.
    TCPChannel(ITCPChannelOwner& ownerConnection, const IPEndPoint& endPoint);
    // Closes the socket; completions still in flight find it closed and do nothing.
    ~TCPChannel() override;
    TCPChannel(const TCPChannel&) = delete;
    TCPChannel& operator=(const TCPChannel&) = delete;

    // Reconnecting while a silent reconnect is under way, otherwise the status shown to the application.
    WNetConnectStatus ConnectStatus() const override;
    IPEndPoint RemoteEndPoint() const override { return remoteEndPoint_; }
    // "time" of the last heartbeat reply.
    std::int64_t ServerTimestamp() const override { return serverTimestamp_; }
    // Resets the attempt count and sends a heartbeat on the next pass.
    void ForceProbeNetwork() override;
    // One pass: socket results, send, receive, heartbeat, connect timer, reconnect countdown.
    void Update() override;
    // A reconnect asked for by the application: only while the socket status is Connected or Disconnected;
    // continues the last established session, even after a kick.
    void Reconnect() override;
    // Ends the channel for good.
    void Close() override;
    // Both forms answer Queued, except for a message that is null or was not made by a connection
    // (CreateMessage), which is destroyed and answered Dropped.
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) override;
    // The oldest data message or session event; null when there is none.
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override;

    // Starts the asynchronous connect to the channel's own end point (the arguments are not used); nothing
    // while the channel has a socket.
    void Connect(const IPAddress& ipAddress, int port);

    // For a connection whose master changes before the first Connected: the messages sent so far and not
    // yet on the wire, in seq order; the new master takes them through Send (and numbers them anew).
    std::vector<std::unique_ptr<QV::WNet::Impl::WNetOutgoingMessage>> TakeWaitingSendMessages();

    // The socket's real status (the visible one is frozen during a silent reconnect).
    WNetConnectStatus ActualStatus() const { return actualStatus_; }
    WNetConnectStatus VisibleStatus() const { return visibleStatus_; }
    WNetConnectContext ConnectContext() const { return connectContext_; }

  private:
    using OutgoingPtr = std::unique_ptr<QV::WNet::Impl::WNetOutgoingMessage>;
    using IncomingPtr = std::unique_ptr<QV::WNet::Impl::WNetIncomingMessage>;

    const WNetConnectConfiguration& Config() const { return ownerConnection_.Configuration(); }

    // Statuses and events.
    void SetActualStatus(WNetConnectStatus status, int code = 0, bool serverRefuse = false);
    void SetVisibleStatus(WNetConnectStatus status, int code, bool serverRefuse);
    void SetConnectContext(WNetConnectContext context);
    void LogConnectStatusChange(WNetConnectStatus status, int code, bool serverRefuse);
    void LogError(int code, const std::string& text, bool serverRefuse = false);
    void QueueForApplication(IncomingPtr message);

    // Socket.
    void ConnectInternalAsync();
    void Disconnect(int code, bool serverRefuse = false);
    // Disconnect, and the Disconnected status even when the socket is already gone.
    void DisconnectAndShow(int code, bool serverRefuse = false);
    void DrainSocketEvents();
    void HandleSocketEvent(detail::SocketEvent& event);
    void OnConnectFailed(int socketError, const std::string& socketErrorName);
    void HandleSocketError(int socketError, const std::string& text, int reportCode);
    void OnServerClosed();
    void UpdateTimer();

    // Data path.
    void SendInternal(OutgoingPtr message);
    void SendUpdate();
    void StartSendAsync();
    void ReceiveUpdate();
    void CacheAlreadySendMessage(OutgoingPtr message);

    // Session control.
    void HandleFirstReceiveMessage(IncomingPtr body);
    // The new key and the reply (Base64 of r under the server's key) are ready: switches the cipher, keeps
    // the key bookkeeping and queues the plain (0, 0).
    void ExchangeRc4KeyWithServer(std::int64_t sessionId, std::string keyText, const std::string& reply);
    void SendReconnectMessage();
    bool FilterHeartBeatReply(QV::WNet::Impl::WNetIncomingMessage& message);
    bool FilterReconnectReply(QV::WNet::Impl::WNetIncomingMessage& message);
    bool FilterServerResendPack(QV::WNet::Impl::WNetIncomingMessage& message);
    bool FilterKick(QV::WNet::Impl::WNetIncomingMessage& message);
    bool FilterOtherDeviceLogin(QV::WNet::Impl::WNetIncomingMessage& message);
    void ResendMissingOutgoingMessage(std::uint32_t seqCs);
    void HeartBeat();
    void ResetHeartBeatStatus();
    void ForceSendHeartBeatImmediately();
    void StartSmartReconnectCountdown();
    bool TryReconnect();
    void PrepareReconnect();
    void UpdateSmartReconnect();

    ITCPChannelOwner& ownerConnection_;
    const IPEndPoint remoteEndPoint_;
    std::shared_ptr<detail::NetIoThread> ioThread_;
    std::shared_ptr<detail::TCPChannelSocket> socket_;  // the current socket; none between attempts

    WNetConnectContext connectContext_ = WNetConnectContext::Invalid;
    WNetConnectStatus actualStatus_ = WNetConnectStatus::InvalidConnect;
    WNetConnectStatus visibleStatus_ = WNetConnectStatus::InvalidConnect;

    std::int64_t sessionId_ = 0;
    std::int64_t oldSessionId_ = 0;
    std::string newRc4_;  // key texts: never logged
    std::string oldRc4_;

    double startConnectTime_ = 0.0;
    bool isStartConnectTimeout_ = false;
    double connectTime_ = 0.0;

    double lastSendHeartBeatTime_ = 0.0;
    int sendHeartBeatCount_ = 0;
    double maxHeartBeatMissTime_ = 0.0;
    std::int64_t serverTimestamp_ = 0;

    Encrypt::Impl::Rc4Encrypt rc4Encrypt_;
    WNet::Base::Impl::WNetChannelMessageService messageService_;
    std::uint32_t receiveSeq_ = 0;
    std::uint32_t sendSeq_ = 0;

    std::deque<IncomingPtr> receiveMessageQueue_;  // bodies cut by the socket, not yet decoded
    // A server close waits for the bodies that came before it; it is dropped when its socket is gone by
    // then (a reset seen as a close on the read side and an error on the send side starts a reconnect).
    struct ServerDisconnect {
        IncomingPtr event;
        std::weak_ptr<detail::TCPChannelSocket> socket;
    };
    std::deque<ServerDisconnect> serverDisconnectMessageQueue_;  // at most one is acted on per pass
    WNetSafeQueue<IncomingPtr> releasedIncomingMessage_{10};     // the application queue
    std::deque<OutgoingPtr> alreadySendMessagesQueue_;           // resend cache, oldest first
    std::deque<OutgoingPtr> waitingSendMessagesQueue_;           // sent while not Connected
    std::deque<OutgoingPtr> sendMessageQueue_;                   // waiting to be framed
    std::vector<std::uint8_t> sendStream_;                       // the batch being framed

    int tryReconnectCount_ = 0;
    SmartReconnectStatus smartStatus_ = SmartReconnectStatus::None;
    double smartReconnectInterval_ = 5.0;
    double lastSmartStartTime_ = 0.0;
};

}  // namespace QV::WNet::TCPService
