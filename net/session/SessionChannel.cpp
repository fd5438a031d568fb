/*
 * Tracks one session through two statuses, the transport's and the one shown to the application,
 * and moves messages between application and wire. Outgoing messages are numbered, then queued for
 * framing or held back while not connected; framed ones go to a bounded resend cache. Received
 * bodies are decoded in order, control messages are taken out and the rest passed on. A reconnect
 * context freezes the shown status, so the order of context and status changes decides which
 * events are raised.
 */
#include "net/session/SessionChannel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "net/client/NetReporter.h"
#include "net/detail/PeerInput.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetTime.h"

// Statuses, events and the data path of the core. Session control (handshake, heartbeat, filters, silent
// reconnect) is in SessionChannelControl.cpp.

namespace QV::WNet {

using QV::WNet::Impl::WNetOutgoingMessage;

SessionChannel::SessionChannel(ISessionChannelOwner& owner) : owner_(owner) {
    const WNetConnectConfiguration& config = Config();
    messageService_.SetEncrypt(&rc4Encrypt_);
    // A negative capacity would become a huge size_t and make reserve throw, hence the clamp to 0.
    sendStream_.reserve(static_cast<std::size_t>(std::max(0, config.SendBufferCapacity())));
    connectContext_ = WNetConnectContext::NewConnect;
    // Longest silence in seconds: an interval of 10 with 3 allowed misses gives 30. Both factors
    // are converted first, so the product cannot overflow an int.
    maxHeartBeatMissTime_ =
        static_cast<double>(config.HeartBeatInterval()) * static_cast<double>(config.MaxHeartBeatMissCount());
    lastSendHeartBeatTime_ = WNetTime::Now();
}

WNetConnectStatus SessionChannel::ConnectStatus() const {
    return connectContext_ == WNetConnectContext::Reconnect ? WNetConnectStatus::Reconnecting
                                                            : visibleStatus_;
}

// ---- statuses and events ----

void SessionChannel::SetActualStatus(WNetConnectStatus status, int code, bool serverRefuse) {
    // Recorded even during a reconnect, when the visible status below refuses the change; the send
    // and receive paths go by this one.
    actualStatus_ = status;
    SetVisibleStatus(status, code, serverRefuse);
}

void SessionChannel::SetVisibleStatus(WNetConnectStatus status, int code, bool serverRefuse) {
    if (connectContext_ == WNetConnectContext::Reconnect) return;
    if (visibleStatus_ == status) return;
    visibleStatus_ = status;
    LogConnectStatusChange(status, code, serverRefuse);
}

void SessionChannel::SetConnectContext(WNetConnectContext context) {
    const WNetConnectContext old = connectContext_;
    connectContext_ = context;
    // Leaving Invalid is silent: a session that had no context before has no earlier state for the
    // application to see changing.
    if (old == WNetConnectContext::Invalid || old == context) return;
    if (context == WNetConnectContext::NewConnect) {
        // The application now sees Connected; stored, so that the status that follows raises no second event
        // when the reconnect was asked for after the session had ended.
        visibleStatus_ = WNetConnectStatus::Connected;
        LogConnectStatusChange(WNetConnectStatus::Connected, 0, false);
    } else if (context == WNetConnectContext::Reconnect) {
        // visibleStatus_ keeps its old value here; ConnectStatus derives Reconnecting from the
        // context instead.
        LogConnectStatusChange(WNetConnectStatus::Reconnecting, 0, false);
    }
}

void SessionChannel::LogError(int code, const std::string& text, bool serverRefuse) {
    if (!Config().IsMessageTypeEnabled(WNetIncomingMessageType::ErrorMessage)) return;
    // Texts may quote the server (a kick reason, a reply): kept to a size before they travel on.
    IncomingPtr message = CreateErrorEvent(detail::PeerText(text));
    message->SetErrorCode(code);
    message->SetServerRefuse(serverRefuse);
    // Reported before the move below, which gives the message away. A disabled error type has
    // returned by now, so it is neither queued nor reported.
    NetReporter::ReportNetworkError(*message, tryReconnectCount_);
    QueueForApplication(std::move(message));
}

void SessionChannel::LogWarning(const std::string& text) {
    if (!Config().IsMessageTypeEnabled(WNetIncomingMessageType::WarningMessage)) return;
    IncomingPtr message = CreateErrorEvent(detail::PeerText(text));
    // The event is built as an error, so its kind has to be changed before it is queued.
    message->SetMessageType(WNetIncomingMessageType::WarningMessage);
    QueueForApplication(std::move(message));
}

void SessionChannel::DisconnectAndShow(int code, bool serverRefuse) {
    if (HasTransport()) {
        Disconnect(code, serverRefuse);
        return;
    }
    // The transport may already be gone (a connect that could not start): the end must still be shown.
    SetActualStatus(WNetConnectStatus::Disconnected, code, serverRefuse);
    isStartConnectTimeout_ = false;
}

void SessionChannel::CloseSession() {
    Disconnect(0, false);
    waitingSendMessagesQueue_.clear();
    alreadySendMessagesQueue_.clear();
    sendMessageQueue_.clear();
    receiveMessageQueue_.clear();
    // Must precede the status change: in the Reconnect context SetVisibleStatus would return early
    // and Unconnected would stay hidden.
    connectContext_ = WNetConnectContext::Invalid;
    SetActualStatus(WNetConnectStatus::Unconnected);
    sendStream_ = {};
}

void SessionChannel::UpdateTimer() {
    if (!isStartConnectTimeout_) return;
    const WNetConnectConfiguration& config = Config();
    const double limit = connectContext_ == WNetConnectContext::Reconnect ? config.ReconnectTimeoutTime()
                                                                          : config.ConnectTimeout();
    // The limit itself still counts as in time: with a limit of 10, exactly 10.0 seconds keeps
    // waiting and 10.1 expires.
    if (WNetTime::Now() - startConnectTime_ <= limit) return;
    // Disarmed before acting, so one connect attempt times out once.
    isStartConnectTimeout_ = false;
    // A first connect ends here with a disconnect followed by an error event. Otherwise the
    // session is kept and another attempt is scheduled.
    if (connectContext_ == WNetConnectContext::NewConnect) {
        OnConnectVerifyFailed();
        Disconnect(WNetErrorCode::kDisconnected);
        LogError(WNetErrorCode::kDisconnected, "Connect timeout, channel disconnect.");
        return;
    }
    StartSmartReconnectCountdown();
}

// ---- send path ----

WNetSendResult SessionChannel::Send(std::unique_ptr<IWNetOutgoingMessage> message) {
    auto* own = dynamic_cast<WNetOutgoingMessage*>(message.get());
    if (own == nullptr) return WNetSendResult::Dropped;
    // Ownership moves only after the cast succeeded; on the early return the parameter still owns
    // the message and destroys it.
    message.release();
    SendInternal(OutgoingPtr(own));
    return WNetSendResult::Queued;
}

WNetSendResult SessionChannel::Send(std::uint8_t group, std::uint8_t cmd,
                                    std::span<const std::uint8_t> data) {
    OutgoingPtr message = owner_.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
    message->Encode(group, cmd, data);
    SendInternal(std::move(message));
    return WNetSendResult::Queued;
}

void SessionChannel::SendInternal(OutgoingPtr message) {
    const bool numbered = message->Group() != 0;
    // Numbered before the connection check, so held-back messages keep their place in the
    // sequence. With sendSeq_ at 7, a message of group 3 gets 8, one of group 0 gets 0, and the
    // next of group 3 gets 9.
    message->SetSeq(numbered ? ++sendSeq_ : 0);
    if (actualStatus_ == WNetConnectStatus::Connected) {
        sendMessageQueue_.push_back(std::move(message));
    } else if (numbered) {
        waitingSendMessagesQueue_.push_back(std::move(message));
    } else {
        // Group 0 has no sequence number and is not kept for later; the caller of Send is still
        // answered Queued.
        owner_.Recycle(std::move(message));
    }
}

void SessionChannel::FrameQueuedMessages() {
    while (!sendMessageQueue_.empty()) {
        OutgoingPtr message = std::move(sendMessageQueue_.front());
        // Removed before serializing, so a message that fails is not tried again by the next
        // batch.
        sendMessageQueue_.pop_front();
        if (!messageService_.Serialize(*message, sendStream_)) {
            LogError(WNetErrorCode::kFramingFailed, "Serialized failure.");
            break;  // the message is dropped; the rest wait for the next batch
        }
        CacheAlreadySendMessage(std::move(message));
    }
}

void SessionChannel::CacheAlreadySendMessage(OutgoingPtr message) {
    // Without a number of its own such a message cannot be identified for a resend, so it goes
    // straight back to the owner.
    if (message->Group() == 0) {
        owner_.Recycle(std::move(message));
        return;
    }
    const std::size_t capacity =
        static_cast<std::size_t>(std::max(0, Config().AlreadySendMessageCacheCount()));
    // Makes room before adding: with capacity 3 and 3 cached, the oldest is recycled and the new
    // one makes 3 again. At capacity 0 the empty check ends the loop, and the newest message is
    // still cached.
    while (!alreadySendMessagesQueue_.empty() && alreadySendMessagesQueue_.size() >= capacity) {
        owner_.Recycle(std::move(alreadySendMessagesQueue_.front()));
        alreadySendMessagesQueue_.pop_front();
    }
    alreadySendMessagesQueue_.push_back(std::move(message));
}

// ---- receive path ----

bool SessionChannel::DecodeReceivedBodies() {
    while (!receiveMessageQueue_.empty()) {
        IncomingPtr body = std::move(receiveMessageQueue_.front());
        receiveMessageQueue_.pop_front();
        // While verifying, the first body goes to the handshake without passing through
        // Deserialize, and the bodies behind it stay queued.
        if (actualStatus_ == WNetConnectStatus::VerifyConnecting) {
            HandleFirstReceiveMessage(std::move(body));
            return false;
        }
        if (!messageService_.Deserialize(*body)) {
            LogError(WNetErrorCode::kFramingFailed, "Deserialize data error.");
            // The undecodable body is dropped and the rest stay queued; leaving by break makes the
            // result true, unlike the two early stops.
            break;
        }
        // The first filter that takes the body ends the chain, so later filters never see it.
        if (FilterHeartBeatReply(*body) || FilterReconnectReply(*body) || FilterServerResendPack(*body) ||
            FilterKick(*body) || FilterOtherDeviceLogin(*body)) {
            owner_.Recycle(std::move(body));
            return false;  // later bodies wait for the next pass
        }
        // Read before the move below. Group 0 carries no number and must not overwrite the last
        // one received.
        if (body->Group() != 0) receiveSeq_ = body->Seq();
        QueueForApplication(std::move(body));
    }
    return true;
}

}  // namespace QV::WNet
