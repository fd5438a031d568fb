/*
 * Routes each connection operation to the service that holds the connection. Services are made by
 * per-type providers, started, and kept in channelServices_; a connect picks one by the
 * configuration's type and records it under the identifier in loopUpServiceDic_, where the later
 * operations look it up. So a service must be set up before the first connect of its type, and an
 * identifier stays bound to its service until Close or a shutdown of all services. Operations on
 * an unknown identifier do not throw: they do nothing or return a fixed fallback value.
 */
#include "net/client/WNetClient.h"

#include <algorithm>

#include "net/client/NetReportSink.h"
#include "net/client/TCPChannelService.h"
#include "net/wire/WNetException.h"

namespace QV::WNet {

namespace {

WNetException NotSupported(WNetServiceType type) {
    return WNetException(std::string(ToString(type)) + " not support.");
}

}  // namespace

std::atomic<bool> WNetClient::activeZeroByteReconnect_{false};

WNetClient& WNetClient::Instance() {
    // Never destroyed: its services are shut down by their users, not during static destruction.
    static WNetClient* const instance = new WNetClient();
    return *instance;
}

WNetClient::WNetClient() {
    SetServiceProvider(WNetServiceType::TCPService,
                       [] { return std::make_shared<TCPService::TCPChannelService>(); });
}

// Matters for instances other than the shared one, which is never destroyed. After
// ShutdownAllServices the list is empty and nothing is left to stop here.
WNetClient::~WNetClient() {
    for (auto& [type, service] : channelServices_) {
        service->Shutdown();
    }
}

void WNetClient::SetServiceProvider(WNetServiceType type, ServiceProvider provider) {
    // Erasing first keeps at most one provider per type, so the newest wins. Services already made
    // by the old provider keep running.
    std::erase_if(providers_, [type](const auto& entry) { return entry.first == type; });
    if (provider) {
        providers_.emplace_back(type, std::move(provider));
    }
}

void WNetClient::Init() {
    ++referenceCount_;
}

void WNetClient::Shutdown() {
    // Clamped at zero: with two users the count goes 2 to 1 and returns, then 1 to 0 and stops the
    // services. A further call computes -1, stores 0 and runs the shutdown again, which also stops
    // services set up without any Init.
    referenceCount_ = std::max(referenceCount_ - 1, 0);
    if (referenceCount_ > 0) {
        return;
    }
    ShutdownAllServices();
}

// Leaves referenceCount_ and the providers as they are, so a service can be set up again
// afterwards, and users that still count may call Shutdown later.
void WNetClient::ShutdownAllServices() {
    for (auto& [type, service] : channelServices_) {
        service->Shutdown();
    }
    // Both containers share ownership of the services, so both must be emptied to let go of them.
    channelServices_.clear();
    loopUpServiceDic_.clear();
}

void WNetClient::SetupService(const WNetConfiguration& configuration) {
    if (ContainChannelService(configuration.ServiceType())) {
        return;
    }
    std::shared_ptr<IWNetChannelService> service = CreateService(configuration);
    // Read only after CreateService has started the service, because the TCP service answers with
    // the type of the configuration that Start gave it.
    const WNetServiceType type = service->ServiceType();
    channelServices_.emplace_back(type, std::move(service));
}

bool WNetClient::ContainChannelService(WNetServiceType type) const {
    return FindService(type) != nullptr;
}

std::shared_ptr<IWNetChannelService> WNetClient::FindService(WNetServiceType type) const {
    for (const auto& [registered, service] : channelServices_) {
        if (registered == type) {
            return service;
        }
    }
    return nullptr;
}

std::shared_ptr<IWNetChannelService> WNetClient::RequireService(WNetServiceType type) {
    std::shared_ptr<IWNetChannelService> service = FindService(type);
    if (!service) {
        NetReportSink::ReportInfo("WNet", "GetChannelService", "Invalid service type");
        throw NotSupported(type);
    }
    return service;
}

std::shared_ptr<IWNetChannelService> WNetClient::CreateService(const WNetConfiguration& configuration) {
    const WNetServiceType type = configuration.ServiceType();
    const auto provider = std::find_if(providers_.begin(), providers_.end(),
                                       [type](const auto& entry) { return entry.first == type; });
    // A type without a provider and a provider that returns null end the same way, in the
    // exception below.
    std::shared_ptr<IWNetChannelService> service =
        provider != providers_.end() ? provider->second() : nullptr;
    if (!service) {
        throw NotSupported(type);
    }
    // The service is started but not registered here: SetupService does that, while a direct
    // caller holds the service itself and must shut it down.
    service->Start(configuration);
    return service;
}

IWNetChannelService& WNetClient::GetChannelService(WNetServiceType type) {
    return *RequireService(type);
}

// Shared body of the three connects, which differ only in the service call they pass in.
template <typename ConnectCall>
void WNetClient::ConnectWith(const WNetConnectConfiguration& configuration, ConnectCall&& connect) {
    const std::string& id = configuration.UniqueIdentifier();
    // The check looks at the identifier alone, so a second connect with another address or service
    // type is dropped as well until Close frees the identifier.
    if (loopUpServiceDic_.contains(id)) {
        return;
    }
    std::shared_ptr<IWNetChannelService> service = RequireService(configuration.ServiceType());
    connect(*service);
    // Registered only after the call returns: if RequireService or the connect throws, the
    // identifier stays free for another try. No connect result is checked, so the identifier is
    // registered even when the connection is not established.
    loopUpServiceDic_.emplace(id, std::move(service));
}

void WNetClient::Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                         int port) {
    ConnectWith(configuration,
                [&](IWNetChannelService& service) { service.Connect(configuration, domainName, port); });
}

void WNetClient::ConnectAsync(const WNetConnectConfiguration& configuration, const std::string& domainName,
                              int port) {
    ConnectWith(configuration,
                [&](IWNetChannelService& service) { service.ConnectAsync(configuration, domainName, port); });
}

void WNetClient::Connect(const WNetConnectConfiguration& configuration, const IPAddress& ipAddress,
                         int port) {
    ConnectWith(configuration,
                [&](IWNetChannelService& service) { service.Connect(configuration, ipAddress, port); });
}

// The raw pointer is borrowed from the map entry, so use it before anything erases that entry.
IWNetChannelService* WNetClient::Lookup(const std::string& id) const {
    const auto it = loopUpServiceDic_.find(id);
    return it != loopUpServiceDic_.end() ? it->second.get() : nullptr;
}

void WNetClient::Reconnect(const std::string& id) {
    if (IWNetChannelService* service = Lookup(id)) {
        service->Reconnect(id);
    }
}

void WNetClient::ForceProbeNetwork(const std::string& id) {
    if (IWNetChannelService* service = Lookup(id)) {
        service->ForceProbeNetwork(id);
    }
}

// For an unknown identifier the message is destroyed on return, since this method owns it.
void WNetClient::RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) {
    if (IWNetChannelService* service = Lookup(id)) {
        service->RecycleMessage(id, std::move(message));
    }
}

void WNetClient::Close(const std::string& id) {
    if (IWNetChannelService* service = Lookup(id)) {
        service->Close(id);
    }
    // Comes after the service call, which needs the entry's service, and lets the same identifier
    // connect again.
    loopUpServiceDic_.erase(id);
}

std::unique_ptr<IWNetOutgoingMessage> WNetClient::CreateMessage(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->CreateMessage(id) : nullptr;
}

std::unique_ptr<IWNetIncomingMessage> WNetClient::ReadMessage(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->ReadMessage(id) : nullptr;
}

std::unique_ptr<IWNetIncomingMessage> WNetClient::ReadMessageAsync(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->ReadMessageAsync(id) : nullptr;
}

// Takes the message over in either case; with an unknown identifier it is destroyed unsent.
WNetSendResult WNetClient::Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->Send(id, std::move(message)) : WNetSendResult::FailedNotConnected;
}

WNetSendResult WNetClient::Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                                std::span<const std::uint8_t> data) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->Send(id, group, cmd, data) : WNetSendResult::FailedNotConnected;
}

// InvalidConnect here means that the identifier has no service, for example before its connect or
// after Close.
WNetConnectStatus WNetClient::GetConnectStatus(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->GetConnectStatus(id) : WNetConnectStatus::InvalidConnect;
}

std::string WNetClient::GetConnectIP(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->GetConnectIP(id) : std::string();
}

std::int64_t WNetClient::GetServerTimestamp(const std::string& id) {
    IWNetChannelService* service = Lookup(id);
    return service != nullptr ? service->GetConnectServerTimestamp(id) : 0;
}

}  // namespace QV::WNet
