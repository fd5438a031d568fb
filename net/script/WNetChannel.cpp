/*
 * Offers scripts one named connection of a WNetClient. Connecting, sending and closing pass to the
 * client under connectId_, and Update drains the incoming messages and turns them into callbacks,
 * so it has to be called regularly. Handle sorts the messages by type. Status reports are compared
 * with lastConnectStatus_, so a callback marks a change rather than a repeated report. Errors
 * reach onError_ first, and certain codes then close the connection.
 */
#include "net/script/WNetChannel.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Log.h"
#include "frame/log/QVLog.h"
#include "net/client/IPAddress.h"
#include "net/client/WNetClient.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/wire/IWNetIncomingMessage.h"

namespace QV {

using WNet::IWNetIncomingMessage;
using WNet::WNetConnectConfiguration;
using WNet::WNetConnectStatus;
using WNet::WNetIncomingMessageType;

namespace {

// For Connect by IP, whose callers pass no interval; the domain-name calls take theirs as a
// parameter.
constexpr float kIpConnectHeartBeatSeconds = 10.0f;

std::string_view StatusName(WNetConnectStatus status) {
    switch (status) {
        case WNetConnectStatus::InvalidConnect:
            return "InvalidConnect";
        case WNetConnectStatus::Unconnected:
            return "Unconnected";
        case WNetConnectStatus::Connecting:
            return "Connecting";
        case WNetConnectStatus::VerifyConnecting:
            return "VerifyConnecting";
        case WNetConnectStatus::Reconnecting:
            return "Reconnecting";
        case WNetConnectStatus::Connected:
            return "Connected";
        case WNetConnectStatus::Disconnecting:
            return "Disconnecting";
        case WNetConnectStatus::Disconnected:
            return "Disconnected";
    }
    // Reached by a value outside the enumerators; the switch has no default, which lets compilers
    // warn when a new status lacks a case.
    return "InvalidConnect";
}

bool IsTryOrConnect(WNetConnectStatus status) {
    // Disconnecting is left out, so a channel seen going from Connected through Disconnecting to
    // Disconnected gets no disconnect callback.
    return status == WNetConnectStatus::Connecting || status == WNetConnectStatus::VerifyConnecting ||
           status == WNetConnectStatus::Reconnecting || status == WNetConnectStatus::Connected;
}

// Codes after which the session cannot go on: update failure, time-out, framing, DNS, reconnect refused,
// kicked, logged in elsewhere.
bool ClosesConnection(int code) {
    // Codes not listed, such as 20001, 20002 and 20006, are still reported to onError_ but leave
    // the connection open.
    switch (code) {
        case 20000:
        case 20003:
        case 20004:
        case 20005:
        case 20007:
        case 20008:
        case 20009:
            return true;
        default:
            return false;
    }
}

// The settings common to all script connections; the heartbeat interval is left to the callers.
// Silence reconnect is on here, while RpcService turns it off for its one-shot connection.
WNetConnectConfiguration ScriptConfiguration(const std::string& connectId) {
    WNetConnectConfiguration configuration(WNet::WNetServiceType::TCPService, connectId);
    configuration.EnableMessageType(WNetIncomingMessageType::DebugMessage);
    configuration.EnableMessageType(WNetIncomingMessageType::WarningMessage);
    configuration.EnableMessageType(WNetIncomingMessageType::ErrorMessage);
    configuration.SetEnableSilenceReconnect(true);
    return configuration;
}

WNetConnectConfiguration DomainConfiguration(const std::string& connectId, int timeout, int heartBeatTime) {
    // Below a second every pass would count as a missed heartbeat: the session would start reconnecting
    // before the key-exchange reply leaves, and never open.
    if (heartBeatTime < 1) {
        throw std::invalid_argument("[WNetChannel] heartBeatTime must be at least 1 second, got " +
                                    std::to_string(heartBeatTime));
    }
    WNetConnectConfiguration configuration = ScriptConfiguration(connectId);
    configuration.SetHeartBeatInterval(static_cast<float>(heartBeatTime));
    configuration.SetConnectTimeout(static_cast<float>(timeout));
    return configuration;
}

std::string DebugInfo(const IWNetIncomingMessage& message) {
    return "Debug Info : " + std::to_string(message.ErrorCode()) + " : " + message.ErrorMsg();
}

// Calls the callback when set, holding it for the length of the call.
template <typename F, typename... Args>
void Invoke(const std::shared_ptr<const F>& callback, const Args&... args) {
    // A callback may replace or clear the member it was called from; the copy keeps the function
    // alive until it returns.
    if (const std::shared_ptr<const F> held = callback) (*held)(args...);
}

// Hands the message back to the pool however its handling ends.
class RecycleOnExit {
  public:
    RecycleOnExit(WNet::WNetClient& client, const std::string& id,
                  std::unique_ptr<IWNetIncomingMessage> message)
        : client_(client), id_(id), message_(std::move(message)) {}
    ~RecycleOnExit() {
        // The destructor also runs while an exception from a callback unwinds, and a second one
        // escaping here would end the program.
        try {
            client_.RecycleMessage(id_, std::move(message_));
        } catch (const std::exception& e) {
            QVLog::Error(std::string("[WNetChannel] RecycleMessage: ") + e.what());
        }
    }
    RecycleOnExit(const RecycleOnExit&) = delete;
    RecycleOnExit& operator=(const RecycleOnExit&) = delete;
    const IWNetIncomingMessage& Message() const { return *message_; }

  private:
    WNet::WNetClient& client_;
    // Refers to the channel's own connectId_, so the channel has to stay alive until the pass of
    // Update's loop is over.
    const std::string& id_;
    std::unique_ptr<IWNetIncomingMessage> message_;
};

}  // namespace

// The client is borrowed and may be null. It has to outlive the channel's use of it.
WNetChannel::WNetChannel(std::string connectId, WNet::WNetClient* client, bool asyncRead)
    : netClient_(client), connectId_(std::move(connectId)), enableAsyncRead_(asyncRead) {}

// Does not close the connection; an owner that wants it ended calls Close first.
WNetChannel::~WNetChannel() = default;

void WNetChannel::ConnectWithDomainName(const std::string& domainName, int port, int timeout,
                                        int heartBeatTime) {
    // Comes before the configuration is built, so without a client even a bad heartBeatTime does
    // not throw.
    if (netClient_ == nullptr) return;
    netClient_->Connect(DomainConfiguration(connectId_, timeout, heartBeatTime), domainName, port);
}

void WNetChannel::ConnectWithDomainNameAsync(const std::string& domainName, int port, int timeout,
                                             int heartBeatTime) {
    if (netClient_ == nullptr) return;
    netClient_->ConnectAsync(DomainConfiguration(connectId_, timeout, heartBeatTime), domainName, port);
}

void WNetChannel::Connect(const std::string& ip, int port) {
    // Parsed before the client is tested, so a malformed address throws even on a channel without
    // a client. Host names are refused too; they belong to the domain-name calls.
    std::optional<WNet::IPAddress> address = WNet::IPAddress::Parse(ip);
    if (!address) throw std::invalid_argument("An invalid IP address was specified.");
    if (netClient_ == nullptr) return;
    WNetConnectConfiguration configuration = ScriptConfiguration(connectId_);
    configuration.SetHeartBeatInterval(kIpConnectHeartBeatSeconds);
    netClient_->Connect(configuration, *address, port);
}

void WNetChannel::Send(std::span<const std::uint8_t> bytes, std::uint8_t group, std::uint8_t cmd) {
    if (netClient_ != nullptr) netClient_->Send(connectId_, group, cmd, bytes);
}

void WNetChannel::Close() {
    if (netClient_ != nullptr) netClient_->Close(connectId_);
}

bool WNetChannel::LastConnectStatusIsTryOrConnect() const {
    // Answers from the last status Update handled, so it can lag behind the client's live status.
    return IsTryOrConnect(lastConnectStatus_);
}

void WNetChannel::Update() {
    if (netClient_ == nullptr) return;
    for (;;) {
        std::unique_ptr<IWNetIncomingMessage> message =
            enableAsyncRead_ ? netClient_->ReadMessageAsync(connectId_) : netClient_->ReadMessage(connectId_);
        if (!message) return;
        // Lives for one pass: the message goes back before the next one is read, also when Handle
        // throws. In that case the messages still queued wait for the next Update.
        RecycleOnExit held(*netClient_, connectId_, std::move(message));
        Handle(held.Message());
    }
}

void WNetChannel::Handle(const IWNetIncomingMessage& message) {
    switch (message.MessageType()) {
        case WNetIncomingMessageType::StatusChange:
            HandleConnectStatusChange(message);
            return;
        case WNetIncomingMessageType::Data:
            // The span owns no bytes and is good just for the call; a receiver that needs the data
            // later has to copy it.
            Invoke(onReceive_, int{message.Group()}, int{message.CMD()},
                   std::span<const std::uint8_t>(message.Data()));
            return;
        case WNetIncomingMessageType::DebugMessage:
        case WNetIncomingMessageType::WarningMessage:
            engine::Log::Warning(DebugInfo(message));
            return;
        case WNetIncomingMessageType::ErrorMessage:
            HandleError(message);
            engine::Log::Error(DebugInfo(message));
            return;
        case WNetIncomingMessageType::HeartBeatMessage:
            return;  // never reaches the scripts
        case WNetIncomingMessageType::Error:
            break;
    }
    // Reached for the Error type or an unknown value; the exception leaves Update after the
    // message was handed back.
    throw std::logic_error("[WNetChannel] message type not implemented: " +
                           std::to_string(static_cast<int>(message.MessageType())));
}

void WNetChannel::HandleError(const IWNetIncomingMessage& message) {
    const int code = message.ErrorCode();
    const std::string& text = message.ErrorMsg();  // the message is held until Update hands it back
    // Told before the close, so with 20003 scripts learn the reason while the channel has not yet
    // asked for the connection to end.
    Invoke(onError_, code, text);
    if (!ClosesConnection(code)) return;
    if (code == 20008) QVLog::Log("[WNetChannel] 被服务器踢下线，reason: " + text);
    Close();
}

void WNetChannel::HandleConnectStatusChange(const IWNetIncomingMessage& message) {
    QVLog::Log("[WNetChannel] HandleConnectStatusChange : " + message.ErrorMsg());
    // Takes the client's present status, not the message's. If reports for Connecting and
    // Connected are both queued and the client is already Connected, the first fires onConnected_
    // and the second stops at the comparison below.
    const WNetConnectStatus status = netClient_->GetConnectStatus(connectId_);
    if (status == lastConnectStatus_) return;
    const WNetConnectStatus last = lastConnectStatus_;
    QVLog::Log("[WNetChannel] LastConnectStatus: " + std::string(StatusName(last)) +
               ", ConnectStatus: " + std::string(StatusName(status)));
    // Stored before the callback, so a callback that throws does not make the change fire again.
    lastConnectStatus_ = status;
    // Other changes, such as to Connecting, are stored without a callback. A recovered connection,
    // Connected to Reconnecting to Connected, fires onReconnecting_ and then onConnected_ again,
    // so scripts must expect more than one connected call.
    if (status == WNetConnectStatus::Connected) {
        QVLog::Log("[WNetChannel] ConnectedEvent?.Invoke();");
        Invoke(onConnected_);
    } else if (status == WNetConnectStatus::Disconnected && IsTryOrConnect(last)) {
        QVLog::Log("[WNetChannel] DisconnectEvent?.Invoke();");
        Invoke(onDisconnected_);
    } else if (status == WNetConnectStatus::Reconnecting) {
        QVLog::Log("[WNetChannel] ReconnectingEvent?.Invoke();");
        Invoke(onReconnecting_);
    }
}

}  // namespace QV
