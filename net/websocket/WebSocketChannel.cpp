/*
 * Carries the session over a WebSocket client and turns the client's events into statuses, frames
 * and errors. Update drives it: polling the client fires the events, received bytes pass through
 * the ring into a queue of bodies, and decoding, sending and the timers follow.
 * ConnectInternalAsync creates the client; Disconnect drops it and parks it in closingClients_
 * until its close completes. actualStatus_, which the session core shares, gates both receiving
 * and sending.
 */
#include "net/websocket/WebSocketChannel.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "frame/util/JsonValue.h"
#include "net/client/NetReporter.h"
#include "net/websocket/WebSocketConnection.h"
#include "net/websocket/detail/WebSocketClient.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetTime.h"

// The client, its events and the WebSocket side of the data path; the session core is SessionChannel.

namespace QV::WNet {

using ReadyState = detail::WebSocketClient::ReadyState;

namespace {

// Names a state that was saved as a number for error reports; a number outside the enum falls out
// of the switch and also reads as Closed.
const char* ReadyStateName(int state) {
    switch (static_cast<ReadyState>(state)) {
        case ReadyState::Connecting:
            return "Connecting";
        case ReadyState::Open:
            return "Open";
        case ReadyState::Closing:
            return "Closing";
        case ReadyState::Closed:
            return "Closed";
    }
    return "Closed";
}

// The statuses in which bytes may travel. VerifyConnecting is among them because the handshake
// that leads to Connected already needs traffic in both directions.
bool Receives(WNetConnectStatus status) {
    return status == WNetConnectStatus::VerifyConnecting || status == WNetConnectStatus::Reconnecting ||
           status == WNetConnectStatus::Connected;
}

}  // namespace

// A configured receive capacity of zero or less becomes 1, so the ring is never created without
// room.
WebSocketChannel::WebSocketChannel(WebSocketConnection& ownerConnection, std::string domain)
    : SessionChannel(ownerConnection),
      ownerConnection_(ownerConnection),
      domain_(std::move(domain)),
      receiveRing_(std::max(1, ownerConnection.Configuration().ReceiveBufferCapacity())) {}

// Defined here because deleting the client through unique_ptr needs its complete type, which the
// header only forward-declares.
WebSocketChannel::~WebSocketChannel() = default;

// The caller takes ownership of the oldest queued message, or gets null when the queue is empty.
std::unique_ptr<IWNetIncomingMessage> WebSocketChannel::ReadMessage() {
    if (releasedIncomingMessage_.empty()) return nullptr;
    IncomingPtr message = std::move(releasedIncomingMessage_.front());
    releasedIncomingMessage_.pop_front();
    return message;
}

void WebSocketChannel::Connect() {
    ConnectInternalAsync();
}

// ---- statuses and events ----

void WebSocketChannel::LogConnectStatusChange(WNetConnectStatus status, int /*code*/, bool /*serverRefuse*/) {
    IncomingPtr message = ownerConnection_.CreateIncomingMessage(WNetIncomingMessageType::StatusChange, {});
    message->SetErrorMsg("ConnectStatusChange");
    message->SetConnectStatus(status);
    message->SetErrorCode(0);
    message->SetServerRefuse(false);
    message->SetServerAddress("");
    message->SetPort(0);
    message->SetDomain(ownerConnection_.DomainName());
    if (status == WNetConnectStatus::Connected) {
        // connectTime_ changes meaning here: until now it holds the start in seconds, afterwards
        // the duration in milliseconds. A start at 10.0 and success at 10.25 give 250. Each
        // connect attempt stores a new start.
        connectTime_ = (WNetTime::Now() - connectTime_) * 1000.0;
        NetReporter::ReportConnectSuccess(ownerConnection_.DomainName(), domain_, 0, 0,
                                          static_cast<int>(connectTime_), tryReconnectCount_);
    }
    QueueForApplication(std::move(message));
}

WebSocketChannel::IncomingPtr WebSocketChannel::CreateErrorEvent(const std::string& text) {
    IncomingPtr message = ownerConnection_.CreateIncomingMessage(WNetIncomingMessageType::ErrorMessage, {});
    message->SetErrorMsg(text);
    message->SetServerAddress(domain_);
    message->SetPort(0);
    message->SetDomain(ownerConnection_.DomainName());
    return message;
}

void WebSocketChannel::QueueForApplication(IncomingPtr message) {
    releasedIncomingMessage_.push_back(std::move(message));
}

// ---- the client ----

void WebSocketChannel::ConnectInternalAsync() {
    try {
        // A client left from an earlier attempt is reused with its handlers. Only a new client
        // clears the send stream and restarts the connect timeout, so a retry on the same client
        // leaves startConnectTime_ as it was.
        if (!client_) {
            client_ = std::make_unique<detail::WebSocketClient>(domain_);
            client_->SetHandlers({
                [this] { OnOpen(); },
                [this](int code, const std::string& reason) { OnClose(code, reason); },
                [this](std::vector<std::uint8_t> data) { OnMessage(data); },
                [this](const std::string& message) { OnError(message); },
                {},
            });
            sendStream_.clear();
            startConnectTime_ = WNetTime::Now();
            isStartConnectTimeout_ = true;
        }
        SetActualStatus(WNetConnectStatus::Connecting);
        connectTime_ = WNetTime::Now();
        client_->ConnectAsync();
    } catch (const std::exception& e) {
        // The state is read before the status changes, so the report names the state at the moment
        // of failure. A failed first connect then gives up at once, while other contexts go to
        // HandleSocketError, which may start a countdown to another attempt.
        const int readyState =
            client_ ? static_cast<int>(client_->State()) : static_cast<int>(ReadyState::Closed);
        if (connectContext_ == WNetConnectContext::NewConnect) {
            SetActualStatus(WNetConnectStatus::Unconnected, WNetErrorCode::kFirstConnectFailed);
            LogError(WNetErrorCode::kFirstConnectFailed, std::string("Begin Connect error : ") + e.what());
            return;
        }
        SetActualStatus(WNetConnectStatus::Disconnected);
        HandleSocketError(readyState, "Socket connect complete, Error!!");
    }
}

void WebSocketChannel::Disconnect(int code, bool serverRefuse) {
    if (!client_) return;
    // The handlers go first, so that the closing handshake can't call back into a channel that has
    // already let go of this client.
    client_->ClearHandlers();
    client_->CloseAsync();
    if (client_->State() != ReadyState::Closed) closingClients_.push_back(std::move(client_));
    client_.reset();
    // client_ is null by now, so HasTransport answers false to whatever this status change sets
    // off.
    SetActualStatus(WNetConnectStatus::Disconnected, code, serverRefuse);
    // A partial frame or an unsent batch belongs to the old connection; left in place, its bytes
    // would run into those of the next one.
    receiveRing_.Reset();
    sendStream_.clear();
    isStartConnectTimeout_ = false;
}

void WebSocketChannel::OnOpen() {
    if (!client_) return;
    // An open socket is not yet a usable session, so this step stops short of Connected.
    SetActualStatus(WNetConnectStatus::VerifyConnecting);
}

// Feeds one message through the ring in pieces, cutting frames after each piece to make room for
// the next. With 100 bytes free, a message of 250 bytes first gives a piece of 100, and the other
// 150 go in as the cutting frees space. A frame may therefore be spread over several messages.
void WebSocketChannel::OnMessage(const std::vector<std::uint8_t>& data) {
    if (!Receives(actualStatus_)) return;
    std::size_t offset = 0;
    while (offset < data.size()) {
        int freeSpace = 0;
        try {
            freeSpace = receiveRing_.PrepareSpace();
            if (freeSpace <= 0) {
                LogError(WNetErrorCode::kReceiveBufferFull, "Receive buffer not enough. Is full ?");
                return;  // the rest of this message is dropped
            }
            const std::size_t piece = std::min(data.size() - offset, static_cast<std::size_t>(freeSpace));
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), piece, receiveRing_.WriteStart());
            receiveRing_.MoveWritePosition(static_cast<int>(piece));
            offset += piece;
        } catch (const std::exception& e) {
            LogError(WNetErrorCode::kUpdateFailed, std::string("Begin receive error : ") + e.what());
            return;
        }
        // Bodies are only queued here; the decode step in Update, right after the poll that led
        // here, picks them up.
        const bool framed = receiveRing_.CutFrames(messageService_, [this](std::vector<std::uint8_t> body) {
            receiveMessageQueue_.push_back(
                ownerConnection_.CreateIncomingMessage(WNetIncomingMessageType::Data, std::move(body)));
        });
        if (!framed) {
            LogError(WNetErrorCode::kFramingFailed, "Process receive buffer error.");
            return;
        }
    }
}

// The connect context decides the outcome: a first connect drops the client and reports failure, a
// reconnect keeps the client and may try again, and Invalid ignores the error.
void WebSocketChannel::OnError(const std::string& message) {
    const std::string text = "Socket connect complete, Error!! Message : " + message;
    switch (connectContext_) {
        case WNetConnectContext::NewConnect:
            Disconnect(WNetErrorCode::kFirstConnectFailed);
            LogError(WNetErrorCode::kFirstConnectFailed, text);
            break;
        case WNetConnectContext::Reconnect: {
            const int readyState =
                client_ ? static_cast<int>(client_->State()) : static_cast<int>(ReadyState::Closed);
            SetActualStatus(WNetConnectStatus::Disconnected);
            HandleSocketError(readyState, text);
            break;
        }
        case WNetConnectContext::Invalid:
            break;
    }
}

void WebSocketChannel::OnClose(int code, const std::string& reason) {
    LogError(code, "Socket disconnect complete, Error! Reason : " + reason);
}

void WebSocketChannel::HandleSocketError(int readyState, const std::string& text) {
    // When a reconnect countdown starts, the failure goes only to the reporter; otherwise it is
    // raised through LogError with the ready state as its code.
    if (!StartSmartReconnectCountdown()) {
        LogError(readyState, "socketError = " + std::to_string(readyState) + ", " + text);
        return;
    }
    QVFramework::JsonDictionary fields;
    fields.Set("error_code", QVFramework::JsonValue(readyState));
    fields.Set("error_type", QVFramework::JsonValue(ReadyStateName(readyState)));
    fields.Set("error_msg", QVFramework::JsonValue(text));
    fields.Set("reconnect_time", QVFramework::JsonValue(tryReconnectCount_));
    NetReporter::ReportErrorEvent("gate_socket_error", fields);
}

void WebSocketChannel::PollClosingClients() {
    // Polling before the sweep lets a client that closes in this pass be freed in the same pass.
    for (auto& closing : closingClients_) closing->Poll();
    std::erase_if(closingClients_,
                  [](const auto& closing) { return closing->State() == ReadyState::Closed; });
}

// ---- the pass, Close ----

void WebSocketChannel::Update() {
    // Stands before the early return so that parked clients can finish closing even while the
    // channel is Unconnected.
    PollClosingClients();
    if (visibleStatus_ == WNetConnectStatus::Unconnected) return;
    try {
        // Polling first lets bodies that arrive now be decoded, and messages queued in response be
        // sent, within one pass. An exception skips the remaining steps of this pass only.
        if (client_) client_->Poll();  // the client's events run here
        DecodeReceivedBodies();
        SendUpdate();
        HeartBeat();
        UpdateTimer();
        UpdateSmartReconnect();
    } catch (const std::exception& e) {
        LogError(WNetErrorCode::kUpdateFailed, std::string("Channel update throw exception : ") + e.what());
    }
}

void WebSocketChannel::Close() {
    CloseSession();
    // Disconnect, which the session core can call, resets the ring, so the ring is disposed of
    // only after CloseSession has returned.
    receiveRing_.Dispose();
}

// ---- send path ----

void WebSocketChannel::SendUpdate() {
    // One batch is in flight at a time: a non-empty stream holds back framing until the client's
    // buffer is empty. The pass that clears it sends nothing, so the next batch leaves in the
    // following Update.
    if (!sendStream_.empty()) {
        // The last batch is out of our hands once the client holds nothing more of it.
        if (!client_ || client_->BufferedAmount() == 0) sendStream_.clear();
        return;
    }
    FrameQueuedMessages();
    if (sendStream_.empty() || !client_ || !Receives(actualStatus_)) return;
    client_->SendAsync(sendStream_, sendStream_.size());
}

}  // namespace QV::WNet
