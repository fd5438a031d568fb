#pragma once
// The session core that the TCP and the WebSocket channel share: statuses and events, seq numbering and the
// queues of the data path, and the session control (handshake and key exchange, heartbeat, the control
// filters, silent reconnect with resend). Each channel brings its transport, its thread and its event
// fields through the hooks below; the core itself runs on the one thread that runs its channel.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/client/IWNetChannel.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/session/WNetConnectContext.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetChannelMessageService.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace QV::WNet {

// What the session core needs of the connection that made its channel. The owner outlives its channels.
class ISessionChannelOwner {
  public:
    virtual ~ISessionChannelOwner() = default;

    // Read on every pass: the owner keeps it alive and unchanged for the channel's life.
    virtual const WNetConnectConfiguration& Configuration() const = 0;
    virtual std::unique_ptr<Impl::WNetOutgoingMessage> CreateOutgoingMessage(
        WNetOutgoingMessageType kind) = 0;
    virtual std::unique_ptr<Impl::WNetIncomingMessage> CreateIncomingMessage(
        WNetIncomingMessageType kind, std::vector<std::uint8_t> data) = 0;
    virtual void Recycle(std::unique_ptr<Impl::WNetOutgoingMessage> message) = 0;
    virtual void Recycle(std::unique_ptr<Impl::WNetIncomingMessage> message) = 0;
};

class SessionChannel : public IWNetChannel {
  public:
    enum class SmartReconnectStatus {
        None = 0,
        Countdown = 1,     // waiting to try
        TryReconnect = 2,  // an attempt was started
    };

    SessionChannel(const SessionChannel&) = delete;
    SessionChannel& operator=(const SessionChannel&) = delete;

    // Reconnecting while a silent reconnect is under way, otherwise the status shown to the application.
    WNetConnectStatus ConnectStatus() const override;
    // "time" of the last heartbeat reply.
    std::int64_t ServerTimestamp() const override { return serverTimestamp_; }
    // Resets the attempt count and sends a heartbeat on the next pass.
    void ForceProbeNetwork() override;
    // A reconnect asked for by the application: only while the transport status is Connected or
    // Disconnected; continues the last established session, even after a kick.
    void Reconnect() override;
    // Both forms answer Queued, except for a message that is null or was not made by a connection
    // (CreateMessage), which is destroyed and answered Dropped.
    WNetSendResult Send(std::unique_ptr<IWNetOutgoingMessage> message) override;
    WNetSendResult Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) override;

    // The transport's real status (the visible one is frozen during a silent reconnect).
    WNetConnectStatus ActualStatus() const { return actualStatus_; }
    WNetConnectStatus VisibleStatus() const { return visibleStatus_; }
    WNetConnectContext ConnectContext() const { return connectContext_; }

  protected:
    using OutgoingPtr = std::unique_ptr<Impl::WNetOutgoingMessage>;
    using IncomingPtr = std::unique_ptr<Impl::WNetIncomingMessage>;

    // `owner` must outlive the channel.
    explicit SessionChannel(ISessionChannelOwner& owner);
    ~SessionChannel() override = default;

    const WNetConnectConfiguration& Config() const { return owner_.Configuration(); }

    // ---- what each channel supplies ----
    virtual bool HasTransport() const = 0;
    // Starts a connect to the channel's own address.
    virtual void ConnectInternalAsync() = 0;
    // Drops the transport and sets Disconnected with the code; nothing without a transport.
    virtual void Disconnect(int code, bool serverRefuse = false) = 0;
    virtual void LogConnectStatusChange(WNetConnectStatus status, int code, bool serverRefuse) = 0;
    // An error event with the text and the channel's server address fields; code and refusal (or, for a
    // warning, the kind) are set after.
    virtual IncomingPtr CreateErrorEvent(const std::string& text) = 0;
    virtual void QueueForApplication(IncomingPtr message) = 0;
    // The first handshake arrived / the first connect timed out; called in the middle of the channel's work.
    virtual void OnConnectVerified() {}
    virtual void OnConnectVerifyFailed() {}

    // ---- statuses and events ----
    void SetActualStatus(WNetConnectStatus status, int code = 0, bool serverRefuse = false);
    void SetConnectContext(WNetConnectContext context);
    void LogError(int code, const std::string& text, bool serverRefuse = false);
    // A warning event, when the configuration enables them; not reported.
    void LogWarning(const std::string& text);
    // Disconnect, and the Disconnected status even when the transport is already gone.
    void DisconnectAndShow(int code, bool serverRefuse = false);
    // Disconnects and forgets every queued message; the context becomes Invalid, the status Unconnected.
    void CloseSession();

    // ---- data path and the pass ----
    void SendInternal(OutgoingPtr message);
    // Frames the send queue into sendStream_, each framed message into the resend cache.
    void FrameQueuedMessages();
    void CacheAlreadySendMessage(OutgoingPtr message);
    // Decodes and dispatches the received bodies. False when it stopped early for this pass (handshake or
    // control message taken), true when the queue was worked through or a body failed to decode.
    bool DecodeReceivedBodies();
    void HeartBeat();
    void UpdateTimer();
    // False when no countdown could start (silent reconnect off without a transport, or the reconnect
    // refused).
    bool StartSmartReconnectCountdown();
    void UpdateSmartReconnect();

    WNetConnectContext connectContext_ = WNetConnectContext::Invalid;
    WNetConnectStatus actualStatus_ = WNetConnectStatus::InvalidConnect;
    WNetConnectStatus visibleStatus_ = WNetConnectStatus::InvalidConnect;

    double startConnectTime_ = 0.0;
    bool isStartConnectTimeout_ = false;
    double connectTime_ = 0.0;

    std::int64_t serverTimestamp_ = 0;
    Encrypt::Impl::Rc4Encrypt rc4Encrypt_;
    WNet::Base::Impl::WNetChannelMessageService messageService_;
    std::uint32_t receiveSeq_ = 0;

    std::deque<IncomingPtr> receiveMessageQueue_;       // bodies cut from the stream, not yet decoded
    std::deque<OutgoingPtr> waitingSendMessagesQueue_;  // sent while not Connected
    std::deque<OutgoingPtr> sendMessageQueue_;          // waiting to be framed
    std::vector<std::uint8_t> sendStream_;              // the batch being framed

    int tryReconnectCount_ = 0;

  private:
    void SetVisibleStatus(WNetConnectStatus status, int code, bool serverRefuse);

    void HandleFirstReceiveMessage(IncomingPtr body);
    // The new key and the reply (Base64 of r under the server's key) are ready: switches the cipher, keeps
    // the key bookkeeping and queues the plain (0, 0).
    void ExchangeRc4KeyWithServer(std::int64_t sessionId, std::string keyText, const std::string& reply);
    void SendReconnectMessage();
    bool FilterHeartBeatReply(Impl::WNetIncomingMessage& message);
    bool FilterReconnectReply(Impl::WNetIncomingMessage& message);
    bool FilterServerResendPack(Impl::WNetIncomingMessage& message);
    // The pack's messages, header read and payload inflated, in pack order; none with `fault` set when any
    // part of the pack does not read.
    std::vector<IncomingPtr> ReadServerResendPack(std::span<const std::uint8_t> payload, std::string& fault);
    bool FilterKick(Impl::WNetIncomingMessage& message);
    bool FilterOtherDeviceLogin(Impl::WNetIncomingMessage& message);
    void ResendMissingOutgoingMessage(std::uint32_t seqCs);
    void ResetHeartBeatStatus();
    void ForceSendHeartBeatImmediately();
    bool TryReconnect();
    void PrepareReconnect();

    ISessionChannelOwner& owner_;

    std::int64_t sessionId_ = 0;
    std::int64_t oldSessionId_ = 0;
    std::string newRc4_;  // key texts: never logged
    std::string oldRc4_;

    double lastSendHeartBeatTime_ = 0.0;
    int sendHeartBeatCount_ = 0;
    double maxHeartBeatMissTime_ = 0.0;

    std::uint32_t sendSeq_ = 0;
    std::deque<OutgoingPtr> alreadySendMessagesQueue_;  // resend cache, oldest first

    SmartReconnectStatus smartStatus_ = SmartReconnectStatus::None;
    double smartReconnectInterval_ = 5.0;
    double lastSmartStartTime_ = 0.0;
};

}  // namespace QV::WNet
