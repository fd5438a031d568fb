/*
 * Owns at most one WebSocketChannel and forwards the connection interface to it, with neutral
 * answers while there is none. Connect creates the channel and Close destroys it, after which
 * Connect can create another. Two message pools live here rather than in the channel, so they
 * outlast it; the channel draws its incoming messages from them, and Recycle refills them up to
 * the configured capacity.
 */
#include "net/websocket/WebSocketConnection.h"

#include <utility>

#include "frame/foundation/StageworkException.h"
#include "net/websocket/WebSocketChannel.h"

namespace QV::WNet {

namespace {

// Tells the caller that connecting by ipAddress is not supported and a domain name must be used.
constexpr const char* kNoIpAddress = "WebSocket 不支持使用ipAddress方式，请使用域名方式";
constexpr const char* kNoIpEndPoint = "WebSocket 不支持 IPEndPoint.";

}  // namespace

WebSocketConnection::WebSocketConnection(WNetConnectConfiguration configuration)
    : configuration_(std::move(configuration)) {}

WebSocketConnection::~WebSocketConnection() = default;

WNetConnectStatus WebSocketConnection::ConnectStatus() const {
    // InvalidConnect means there is no channel at all, before Connect or after Close, and is not a
    // state reported by a channel.
    if (!masterChannel_) return WNetConnectStatus::InvalidConnect;
    return masterChannel_->ConnectStatus();
}

std::optional<IPEndPoint> WebSocketConnection::IpEndPoint() const {
    // Throws on each call despite the optional return type, so callers can't probe for an end
    // point by testing for an empty result.
    throw QVFramework::NotImplementedError(kNoIpEndPoint);
}

std::int64_t WebSocketConnection::ServerTimestamp() const {
    return masterChannel_ ? masterChannel_->ServerTimestamp() : 0;
}

void WebSocketConnection::ForceProbeNetwork() {
    if (masterChannel_) masterChannel_->ForceProbeNetwork();
}

void WebSocketConnection::Update() {
    if (masterChannel_) masterChannel_->Update();
}

void WebSocketConnection::Close() {
    if (!masterChannel_) return;
    masterChannel_->Close();
    // Messages still unread in the channel are destroyed with it, so read them before closing.
    masterChannel_.reset();
}

void WebSocketConnection::Reconnect() {
    if (masterChannel_) masterChannel_->Reconnect();
}

void WebSocketConnection::Connect(const std::string& domainName, int /*port*/) {
    // A repeated call is ignored even for a different domain; Close has to come first.
    if (masterChannel_) return;  // one channel per connection
    // Stored before connecting, because the channel puts the connection's domain name into its
    // status and error events.
    domainName_ = domainName;
    masterChannel_ = std::make_unique<WebSocketChannel>(*this, domainName);
    masterChannel_->Connect();
}

void WebSocketConnection::ConnectAsync(const std::string& domainName, int port) {
    // Connect itself only begins the attempt, and its outcome arrives through later Update calls,
    // so both forms behave alike.
    Connect(domainName, port);
}

void WebSocketConnection::Connect(const IPAddress& /*ipAddress*/, int /*port*/) {
    throw QVFramework::NotImplementedError(kNoIpAddress);
}

std::unique_ptr<IWNetOutgoingMessage> WebSocketConnection::CreateMessage() {
    return CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
}

WNetSendResult WebSocketConnection::Send(std::unique_ptr<IWNetOutgoingMessage> message) {
    // Without a channel the message is destroyed on return and does not go back to the pool.
    if (!masterChannel_) return WNetSendResult::FailedNotConnected;
    return masterChannel_->Send(std::move(message));
}

WNetSendResult WebSocketConnection::Send(std::uint8_t group, std::uint8_t cmd,
                                         std::span<const std::uint8_t> data) {
    if (!masterChannel_) return WNetSendResult::FailedNotConnected;
    return masterChannel_->Send(group, cmd, data);
}

std::unique_ptr<IWNetIncomingMessage> WebSocketConnection::ReadMessage() {
    return masterChannel_ ? masterChannel_->ReadMessage() : nullptr;
}

void WebSocketConnection::RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) {
    // The pool takes only the concrete type; a null or foreign message fails the cast and is left
    // to its own unique_ptr.
    if (auto* own = dynamic_cast<Impl::WNetIncomingMessage*>(message.get())) {
        // Ownership is given up before the new pointer takes the same object, otherwise both would
        // delete it.
        message.release();
        std::unique_ptr<Impl::WNetIncomingMessage> incoming(own);
        // Reset belongs here because CreateIncomingMessage does not reset what it takes from the
        // pool.
        incoming->Reset();
        Recycle(std::move(incoming));
    }
}

std::unique_ptr<Impl::WNetOutgoingMessage> WebSocketConnection::CreateOutgoingMessage(
    WNetOutgoingMessageType kind) {
    std::unique_ptr<Impl::WNetOutgoingMessage> message;
    if (!outgoingMessagePool_.empty()) {
        message = std::move(outgoingMessagePool_.front());
        outgoingMessagePool_.pop_front();
    } else {
        message = std::make_unique<Impl::WNetOutgoingMessage>();
    }
    // Outgoing messages are reset on the way out, so a recycled one starts blank whatever state it
    // was returned in.
    message->Reset();
    message->SetMessageType(kind);
    return message;
}

std::unique_ptr<Impl::WNetIncomingMessage> WebSocketConnection::CreateIncomingMessage(
    WNetIncomingMessageType kind, std::vector<std::uint8_t> data) {
    std::unique_ptr<Impl::WNetIncomingMessage> message;
    if (!incomingMessagesPool_.empty()) {
        message = std::move(incomingMessagesPool_.front());
        incomingMessagesPool_.pop_front();
    } else {
        message = std::make_unique<Impl::WNetIncomingMessage>(kind);
    }
    // Set on both paths, since a pooled message may have served another kind before.
    message->SetMessageType(kind);
    message->SetBuffer(std::move(data));
    return message;
}

void WebSocketConnection::Recycle(std::unique_ptr<Impl::WNetOutgoingMessage> message) {
    if (message &&
        outgoingMessagePool_.size() < static_cast<std::size_t>(configuration_.MessagePoolCapacity()))
        outgoingMessagePool_.push_back(std::move(message));
}

void WebSocketConnection::Recycle(std::unique_ptr<Impl::WNetIncomingMessage> message) {
    // A message that finds the pool full is freed with the parameter: at capacity 2, the third one
    // returned is destroyed.
    if (message &&
        incomingMessagesPool_.size() < static_cast<std::size_t>(configuration_.MessagePoolCapacity()))
        incomingMessagesPool_.push_back(std::move(message));
}

}  // namespace QV::WNet
