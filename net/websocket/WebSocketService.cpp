/*
 * Keeps a map from identifier to connection and forwards the per-id calls to the connection found
 * there. Connect adds an entry, while Close and Shutdown close the connection before dropping it.
 * The other calls look the id up through Find and give a neutral answer when it is unknown, so a
 * caller need not check first. Nothing here locks the map, so calls belong on the thread that runs
 * UpdateConnections.
 */
#include "net/websocket/WebSocketService.h"

#include <utility>
#include <vector>

#include "frame/foundation/StageworkException.h"
#include "net/websocket/WebSocketConnection.h"

namespace QV::WNet {

WebSocketService::WebSocketService() {
    // Set here so that ServiceType() already answers WebsocketService before Start, which replaces
    // the whole configuration, type included.
    configuration_.SetServiceType(WNetServiceType::WebsocketService);
}

// After an explicit Shutdown the map is empty, so this second call finds nothing to close.
WebSocketService::~WebSocketService() {
    Shutdown();
}

void WebSocketService::Shutdown() {
    for (auto& [id, connection] : connections_) connection->Close();
    connections_.clear();
}

void WebSocketService::Connect(const WNetConnectConfiguration& configuration, const std::string& domainName,
                               int port) {
    auto connection = std::make_unique<WebSocketConnection>(configuration);
    WebSocketConnection& made = *connection;
    // Assigning to an id already in the map destroys its previous connection, which ends any
    // pointer Find gave out for it. `made` stays valid because moving the unique_ptr does not move
    // the connection itself.
    connections_[configuration.UniqueIdentifier()] = std::move(connection);
    made.Connect(domainName, port);
}

void WebSocketService::ConnectAsync(const WNetConnectConfiguration& configuration,
                                    const std::string& domainName, int port) {
    Connect(configuration, domainName, port);
}

void WebSocketService::Connect(const WNetConnectConfiguration& /*configuration*/,
                               const IPAddress& /*ipAddress*/, int /*port*/) {
    throw QVFramework::NotImplementedError("WebSocket 不支持使用ipAddress方式，请使用域名方式");
}

// The pointer is borrowed: the map keeps ownership, and Close, Shutdown or another Connect with
// the same id ends its life. Use it within the call and do not store it.
WebSocketConnection* WebSocketService::Find(const std::string& id) const {
    const auto it = connections_.find(id);
    return it != connections_.end() ? it->second.get() : nullptr;
}

void WebSocketService::Reconnect(const std::string& id) {
    if (WebSocketConnection* connection = Find(id)) connection->Reconnect();
}

void WebSocketService::ForceProbeNetwork(const std::string& id) {
    if (WebSocketConnection* connection = Find(id)) connection->ForceProbeNetwork();
}

void WebSocketService::Close(const std::string& id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    it->second->Close();
    connections_.erase(it);
}

WNetConnectStatus WebSocketService::GetConnectStatus(const std::string& id) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->ConnectStatus() : WNetConnectStatus::InvalidConnect;
}

std::string WebSocketService::GetConnectIP(const std::string& id) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->DomainName() : std::string();
}

std::int64_t WebSocketService::GetConnectServerTimestamp(const std::string& id) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->ServerTimestamp() : 0;
}

std::unique_ptr<IWNetOutgoingMessage> WebSocketService::CreateMessage(const std::string& id) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->CreateMessage() : nullptr;
}

WNetSendResult WebSocketService::Send(const std::string& id, std::unique_ptr<IWNetOutgoingMessage> message) {
    WebSocketConnection* connection = Find(id);
    // With an unknown id the message is not handed on; it is freed when this call returns, so the
    // caller cannot send it again.
    return connection ? connection->Send(std::move(message)) : WNetSendResult::FailedNotConnected;
}

WNetSendResult WebSocketService::Send(const std::string& id, std::uint8_t group, std::uint8_t cmd,
                                      std::span<const std::uint8_t> data) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->Send(group, cmd, data) : WNetSendResult::FailedNotConnected;
}

std::unique_ptr<IWNetIncomingMessage> WebSocketService::ReadMessage(const std::string& id) {
    WebSocketConnection* connection = Find(id);
    return connection ? connection->ReadMessage() : nullptr;
}

std::unique_ptr<IWNetIncomingMessage> WebSocketService::ReadMessageAsync(const std::string& id) {
    return ReadMessage(id);
}

void WebSocketService::RecycleMessage(const std::string& id, std::unique_ptr<IWNetIncomingMessage> message) {
    // For an unknown id there is no pool to return to, and the message is simply freed with the
    // parameter.
    if (WebSocketConnection* connection = Find(id)) connection->RecycleMessage(std::move(message));
}

void WebSocketService::UpdateConnections() {
    // A pass may not add or remove connections (that is the caller's, on the same thread, between passes).
    for (auto& [id, connection] : connections_) connection->Update();
}

}  // namespace QV::WNet
