#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/client/IWNetChannelService.h"
#include "net/client/WNetConfiguration.h"
#include "net/client/WNetConnectConfiguration.h"

namespace QV::WNet {

// The shared entry to the connection library: keeps the services by type and, for each connection's
// unique identifier, the service that holds it, and forwards every connection operation there.
// Not locked: the script facade and the request/reply client call it from the main thread only.
class WNetClient {
  public:
    static constexpr std::string_view WNetVersion = "1.0.0";

    // Makes a new service of one type; the registry starts it.
    using ServiceProvider = std::function<std::shared_ptr<IWNetChannelService>()>;

    // The process's registry, made on first use.
    static WNetClient& Instance();

    // When true, a zero-byte receive or send counts as socket error 10058 (silent reconnect) instead of
    // as a server disconnect. Read on socket completion threads.
    static bool ActiveZeroByteReconnect() { return activeZeroByteReconnect_.load(); }
    static void SetActiveZeroByteReconnect(bool active) { activeZeroByteReconnect_.store(active); }

    // Knows the TCP service (TCPChannelService with the default connection factory).
    WNetClient();
    // Stops the services still running.
    ~WNetClient();
    WNetClient(const WNetClient&) = delete;
    WNetClient& operator=(const WNetClient&) = delete;

    // How CreateService makes a service of `type` (the WebSocket service installs itself here); an
    // empty provider forgets the type.
    void SetServiceProvider(WNetServiceType type, ServiceProvider provider);

    // Counts users: services stop when the last one has shut down.
    void Init();
    void Start() {}
    // One user less; at none (extra calls do not count below none), every service is shut down in the
    // order it was set up and both maps are emptied.
    void Shutdown();
    // What the last Shutdown does, whoever still counts as a user: for the end of the process, whose exit
    // must not meet a network thread still running.
    void ShutdownAllServices();

    // Creates and starts a service of the configuration's type unless one exists (then the first
    // configuration, thread name included, stays).
    void SetupService(const WNetConfiguration& configuration);
    bool ContainChannelService(WNetServiceType type) const;
    // A new started service; throws WNetException "{0} not support." for a type without a provider.
    std::shared_ptr<IWNetChannelService> CreateService(const WNetConfiguration& configuration);
    // The registered service; without one, reports "Invalid service type" and throws WNetException
    // "{0} not support." with the type's name.
    IWNetChannelService& GetChannelService(WNetServiceType type);

    // Ignored for a registered identifier; otherwise the service of the configuration's type (which must
    // be set up: GetChannelService) connects, and the identifier is registered to it.
    void Connect(const WNetConnectConfiguration& configuration, const std::string& domainName, int port);
    void ConnectAsync(const WNetConnectConfiguration& configuration, const std::string& domainName, int port);
    void Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress, int port);

    void Reconnect(const std::string& id);
    void ForceProbeNetwork(const std::string& id);
    void RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message);
    // Forgets the identifier whether or not it was registered.
    void Close(const std::string& id);
    std::unique_ptr<IWNetOutgoingMessage> CreateMessage(const std::string& id);
    std::unique_ptr<IWNetIncomingMessage> ReadMessage(const std::string& id);
    std::unique_ptr<IWNetIncomingMessage> ReadMessageAsync(const std::string& id);
    WNetSendResult Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message);
    WNetSendResult Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                        std::span<const std::uint8_t> data);
    WNetConnectStatus GetConnectStatus(const std::string& id);
    std::string GetConnectIP(const std::string& id);
    std::int64_t GetServerTimestamp(const std::string& id);

  private:
    template <typename ConnectCall>
    void ConnectWith(const WNetConnectConfiguration& configuration, ConnectCall&& connect);
    std::shared_ptr<IWNetChannelService> FindService(WNetServiceType type) const;
    std::shared_ptr<IWNetChannelService> RequireService(WNetServiceType type);
    IWNetChannelService* Lookup(const std::string& id) const;

    static std::atomic<bool> activeZeroByteReconnect_;

    std::vector<std::pair<WNetServiceType, ServiceProvider>> providers_;
    // In the order the services were set up.
    std::vector<std::pair<WNetServiceType, std::shared_ptr<IWNetChannelService>>> channelServices_;
    std::unordered_map<std::string, std::shared_ptr<IWNetChannelService>> loopUpServiceDic_;
    int referenceCount_ = 0;
};

}  // namespace QV::WNet
