/*
 * Drives one request through a small state machine. SendRequest stores it and opens a connection,
 * OnUpdate sends it after Connected was reported, and Handle or OnTimeout puts the outcome in
 * replyMessage_ for EndRequest to deliver. Reset then closes the connection and drops the client.
 * The timer runs beside the frame updates: while retries are left, a time-out goes back to
 * Connecting with the same stored request, so a request that was already sent goes out again.
 */
#include "net/rpc/RpcService.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/core/DelayedCall.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "frame/log/QVLog.h"
#include "net/client/IPAddress.h"
#include "net/client/WNetClient.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/wire/IWNetIncomingMessage.h"

namespace QV::WNet {

namespace {

// Reset cancels the timer by this name, so the starts in SendRequest and OnTimeout have to use it
// too.
constexpr const char* kTimeoutHandler = "TimeoutHandler";
constexpr float kHeartBeatSeconds = 20.0f;
constexpr int kMaxHeartBeatMissCount = 3;
constexpr float kMinConnectTimeoutSeconds = 2.0f;

engine::Ref<RpcService>& InstanceRef() {
    static engine::Ref<RpcService> instance;
    return instance;
}

const std::string& Id() {
    static const std::string id(RpcService::ConnectId);
    return id;
}

}  // namespace

RpcService* RpcService::Instance() {
    engine::Ref<RpcService>& instance = InstanceRef();
    if (!instance) {
        engine::Node* node = engine::Node::Create(std::string(ConnectId));
        node->SetSurvivesSceneLoads(true);
        instance = engine::Ref<RpcService>(node->AddComponent<RpcService>());
    }
    return instance.Get();
}

void RpcService::Debug(std::string_view text) {
    engine::Log::Info(text);
}

void RpcService::SendRequest(const std::string& address, int port, std::uint8_t group, std::uint8_t cmd,
                             const std::string& args, ResponseCallback response, int retryCount,
                             float timeout) {
    if (rpcState_ != RpcState::None) {
        replyMessage_ = {false, "Current rpc service is busy", ""};
        if (response) response(replyMessage_);
        return;
    }
    currentMessage_.group = group;
    currentMessage_.cmd = cmd;
    currentMessage_.data.assign(args.begin(), args.end());
    currentMessage_.callback = std::move(response);
    remainRetryCount_ = retryCount;
    requestTimeout_ = timeout;
    ipAddress_ = address;
    port_ = port;
    rpcState_ = RpcState::Connecting;
    StartService();
    ConnectStep();
    // The handler tests its Ref first, so a timer that outlives the component does nothing.
    engine::Invoke(*this, kTimeoutHandler, requestTimeout_, [self = engine::Ref<RpcService>(this)] {
        if (self) self->OnTimeout();
    });
}

void RpcService::StartService() {
    if (!configured_) {
        configuration_.SetServiceType(WNetServiceType::TCPService);
        configuration_.SetThreadName(std::string(kThreadName));
        configured_ = true;
    }
    // Runs for each request, as Reset drops the client at the end of each; Init here pairs with
    // Shutdown there.
    client_ = &WNetClient::Instance();
    client_->Init();
    client_->SetupService(configuration_);  // keeps a service the script manager made first
    client_->Start();
}

void RpcService::ConnectStep() {
    WNetConnectConfiguration configuration(WNetServiceType::TCPService, Id());
    configuration.EnableMessageType(WNetIncomingMessageType::DebugMessage);
    configuration.EnableMessageType(WNetIncomingMessageType::WarningMessage);
    configuration.EnableMessageType(WNetIncomingMessageType::ErrorMessage);
    configuration.SetEnableSilenceReconnect(false);
    configuration.SetHeartBeatInterval(kHeartBeatSeconds);
    configuration.SetMaxHeartBeatMissCount(kMaxHeartBeatMissCount);
    // The connect gets 2 s less than the whole attempt: 6 s gives 4 s. The fallback replaces a
    // result of zero or below, so 2 s gives 2 s, while 2.5 s gives 0.5 s.
    const float connectTimeout = requestTimeout_ - 2.0f;
    configuration.SetConnectTimeout(connectTimeout > 0.0f ? connectTimeout : kMinConnectTimeoutSeconds);
    if (std::optional<IPAddress> address = IPAddress::Parse(ipAddress_))
        client_->Connect(configuration, *address, port_);
    else
        client_->ConnectAsync(configuration, ipAddress_, port_);
}

void RpcService::OnUpdate() {
    if (rpcState_ == RpcState::None || client_ == nullptr) return;
    if (rpcState_ == RpcState::PrepareSend) {
        client_->Send(Id(), currentMessage_.group, currentMessage_.cmd, currentMessage_.data);
        rpcState_ = RpcState::WaitingRsp;
    }
    // The test is repeated because a message that ends the request clears client_ through Reset.
    while (client_ != nullptr) {
        std::unique_ptr<IWNetIncomingMessage> message = client_->ReadMessage(Id());
        if (!message) return;
        WNetClient* client = client_;  // Handle may end the request, which clears client_
        // Gives the message back even when Handle throws or has cleared client_, hence the local
        // pointer. The catch is needed because an exception leaving a destructor ends the program.
        struct Recycle {
            WNetClient* client;
            std::unique_ptr<IWNetIncomingMessage>& message;
            ~Recycle() {
                try {
                    client->RecycleMessage(Id(), std::move(message));
                } catch (const std::exception& e) {
                    QVLog::Error(std::string("[RpcService] RecycleMessage: ") + e.what());
                }
            }
        } recycle{client, message};
        Handle(*message);
    }
}

void RpcService::Handle(const IWNetIncomingMessage& message) {
    switch (message.MessageType()) {
        case WNetIncomingMessageType::StatusChange: {
            const WNetConnectStatus status = message.ConnectStatus();
            // Each status counts in one state. A Disconnected seen while Connecting is passed
            // over, so one caused by the Close before a retry cannot end the new attempt.
            if (status == WNetConnectStatus::Connected && rpcState_ == RpcState::Connecting) {
                rpcState_ = RpcState::PrepareSend;  // sent by the next frame's update
            } else if (status == WNetConnectStatus::Disconnected && rpcState_ == RpcState::WaitingRsp) {
                replyMessage_ = {
                    false,
                    "Connection disconnected when waiting for reply;Maybe server not support the "
                    "request",
                    ""};
                EndRequest();
            }
            return;
        }
        case WNetIncomingMessageType::Data:
            // The first data message ends the request either way: a reply with another group or
            // command is a failure, not something to skip while waiting on.
            if (message.CMD() == currentMessage_.cmd && message.Group() == currentMessage_.group) {
                const std::vector<std::uint8_t>& data = message.Data();
                replyMessage_ = {true, "", std::string(data.begin(), data.end())};
            } else {
                replyMessage_ = {false, "Message type dis-matched", ""};
            }
            EndRequest();
            return;
        case WNetIncomingMessageType::ErrorMessage:
            engine::Log::Error("Debug Info : " + std::to_string(message.ErrorCode()) + " : " +
                               message.ErrorMsg());
            replyMessage_ = {false, message.ErrorMsg(), ""};
            EndRequest();
            return;
        case WNetIncomingMessageType::DebugMessage:
        case WNetIncomingMessageType::WarningMessage:
        case WNetIncomingMessageType::HeartBeatMessage:
            return;
        case WNetIncomingMessageType::Error:
            break;
    }
    throw std::logic_error("[RpcService] message type not implemented: " +
                           std::to_string(static_cast<int>(message.MessageType())));
}

void RpcService::OnTimeout() {
    if (rpcState_ == RpcState::None) return;
    replyMessage_ = {false, "Waiting reply timeout", ""};
    // Counts retries, not attempts: with retryCount 2 the value goes 1, 0, -1, so the third
    // time-out ends the request, after about 18 s at 6 s each.
    if (--remainRetryCount_ < 0) {
        EndRequest();
        return;
    }
    // Started again before the reconnect, so the new attempt has its time limit even if Close or
    // ConnectStep throws.
    engine::Invoke(*this, kTimeoutHandler, requestTimeout_, [self = engine::Ref<RpcService>(this)] {
        if (self) self->OnTimeout();
    });
    rpcState_ = RpcState::Connecting;
    client_->Close(Id());
    ConnectStep();
}

void RpcService::EndRequest() {
    // Moved to a local so the function object outlives its own call, even if the callback leads to
    // Reset, which clears the member.
    ResponseCallback callback = std::move(currentMessage_.callback);
    currentMessage_.callback = nullptr;
    struct ResetAfter {
        RpcService* service;
        ~ResetAfter() { service->Reset(); }
    } resetAfter{this};
    if (callback) callback(replyMessage_);
}

void RpcService::Reset() {
    engine::CancelInvoke(*this, kTimeoutHandler);
    currentMessage_.callback = nullptr;
    rpcState_ = RpcState::None;
    if (client_ != nullptr) {
        // client_ is cleared first and a failing Close is caught, so Shutdown is still reached.
        // Reset also runs inside ResetAfter's destructor, where an escaping exception would end
        // the program.
        WNetClient* client = std::exchange(client_, nullptr);
        try {
            client->Close(Id());
        } catch (const std::exception& e) {
            QVLog::Error(std::string("[RpcService] Close: ") + e.what());
        }
        client->Shutdown();
    }
}

void RpcService::OnDestroy() {
    // A request in flight gets no answer, but its connection and client reference go with the service.
    if (rpcState_ != RpcState::None) Reset();
}

}  // namespace QV::WNet
