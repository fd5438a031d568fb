#pragma once
// One named connection as the scripts see it: connect, send, and each frame hand what arrived to the
// script's callbacks. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "net/wire/WNetConnectStatus.h"

namespace QV::WNet {
class WNetClient;
class IWNetIncomingMessage;
}  // namespace QV::WNet

namespace QV {

class WNetChannel {
  public:
    using Callback = std::function<void()>;
    // group and cmd are the frame's byte values; the bytes last for the call only.
    using ReceiveCallback = std::function<void(int group, int cmd, std::span<const std::uint8_t> data)>;
    using ErrorCallback = std::function<void(int code, const std::string& message)>;

    // `client` must outlive the channel (the process registry does).
    WNetChannel(std::string connectId, WNet::WNetClient* client, bool asyncRead);
    ~WNetChannel();
    WNetChannel(const WNetChannel&) = delete;
    WNetChannel& operator=(const WNetChannel&) = delete;

    // ConnectWithDomainName resolves on the calling thread, so it blocks the main thread meanwhile; scripts
    // should prefer the asynchronous form. Times are whole seconds; a heartBeatTime below 1 throws
    // std::invalid_argument and nothing connects.
    void ConnectWithDomainName(const std::string& domainName, int port, int timeout, int heartBeatTime);
    void ConnectWithDomainNameAsync(const std::string& domainName, int port, int timeout, int heartBeatTime);
    // Throws std::invalid_argument when `ip` is not an IP address text.
    void Connect(const std::string& ip, int port);
    void Send(std::span<const std::uint8_t> bytes, std::uint8_t group, std::uint8_t cmd);
    // Forgets the id, so the next connect makes a new connection.
    void Close();
    // Hands every queued message to the callbacks, in order. An exception of a callback leaves Update, after
    // its message has gone back to the pool; the rest wait for the next frame.
    void Update();

    void AddLuaOnConnectedListener(Callback f) { onConnected_ = Share(std::move(f)); }
    void AddLuaOnDisconnectListener(Callback f) { onDisconnected_ = Share(std::move(f)); }
    void AddLuaOnReconnectingListener(Callback f) { onReconnecting_ = Share(std::move(f)); }
    void AddLuaOnReceiveListener(ReceiveCallback f) { onReceive_ = Share(std::move(f)); }
    void AddLuaOnErrorListener(ErrorCallback f) { onError_ = Share(std::move(f)); }

    WNet::WNetClient* NetClient() const { return netClient_; }
    const std::string& ConnectId() const { return connectId_; }
    WNet::WNetConnectStatus LastConnectStatus() const { return lastConnectStatus_; }
    bool LastConnectStatusIsTryOrConnect() const;

  private:
    // Shared, so that a call holds its callback by a count rather than by a copy of the function: a
    // callback that replaces itself does not destroy what is running, and a message costs no allocation.
    template <typename F>
    using Held = std::shared_ptr<const F>;
    template <typename F>
    static Held<F> Share(F f) {
        return f ? std::make_shared<const F>(std::move(f)) : nullptr;
    }

    void Handle(const WNet::IWNetIncomingMessage& message);
    void HandleConnectStatusChange(const WNet::IWNetIncomingMessage& message);
    void HandleError(const WNet::IWNetIncomingMessage& message);

    WNet::WNetClient* netClient_;
    std::string connectId_ = "default";
    bool enableAsyncRead_;
    WNet::WNetConnectStatus lastConnectStatus_ = WNet::WNetConnectStatus::InvalidConnect;
    Held<Callback> onConnected_;
    Held<Callback> onDisconnected_;
    Held<Callback> onReconnecting_;
    Held<ReceiveCallback> onReceive_;
    Held<ErrorCallback> onError_;
};

}  // namespace QV
