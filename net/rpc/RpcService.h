#pragma once
// The one-shot request/reply client: a short-lived connection of its own on the shared TCP service, one
// framed request, the first data message back as the answer. One request at a time. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "net/client/WNetConfiguration.h"

namespace QV::WNet {

class IWNetIncomingMessage;
class WNetClient;

class RpcService : public engine::Component {
  public:
    static constexpr std::string_view ConnectId = "RpcService";
    static constexpr std::string_view kThreadName = "TcpService";

    enum class RpcState { None = 0, Connecting = 1, PrepareSend = 2, WaitingRsp = 3 };

    struct ResponseMessage {
        bool isSuccess = false;
        std::string errorMsg;
        std::string payload;  // the reply's data as UTF-8 text; read it only on success
    };
    // Each call gets its own copy of the answer.
    using ResponseCallback = std::function<void(ResponseMessage)>;

    struct RequestMessage {
        std::uint8_t group = 0;
        std::uint8_t cmd = 0;
        std::vector<std::uint8_t> data;
        ResponseCallback callback;
    };

    // The component on the node "RpcService" (kept across scene loads), made on first use and again after
    // the node was destroyed.
    static RpcService* Instance();

    // Starts a request; while one is in flight, answers at once with "Current rpc service is busy". The
    // answer's callback runs before the service is free again, so a request chained inside it is refused
    // as busy. The time-out counts real time: a paused game still times out.
    void SendRequest(const std::string& address, int port, std::uint8_t group, std::uint8_t cmd,
                     const std::string& args, ResponseCallback response, int retryCount, float timeout);

    static void Debug(std::string_view text);

    RpcState State() const { return rpcState_; }

    void OnUpdate() override;
    void OnDestroy() override;

  private:
    void StartService();
    void ConnectStep();
    void Handle(const IWNetIncomingMessage& message);
    void OnTimeout();
    // Calls the callback with replyMessage_, then frees the service, also when the callback throws.
    void EndRequest();
    void Reset();

    WNetClient* client_ = nullptr;  // the process registry, referenced while a request is in flight
    RpcState rpcState_ = RpcState::None;
    RequestMessage currentMessage_;
    ResponseMessage replyMessage_;
    WNetConfiguration configuration_;
    bool configured_ = false;
    int remainRetryCount_ = 0;
    float requestTimeout_ = 6.0f;
    std::string ipAddress_;
    int port_ = 0;
};

}  // namespace QV::WNet
