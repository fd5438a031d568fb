/*
 * Holds one engine component that creates the WebSocket service, runs its connections from
 * OnUpdate and shuts it down in OnDestroy. Clients reach that service through the provider
 * installed here, which goes through Instance() and so creates the component when needed.
 */
#include "net/websocket/WebsocketServiceManager.h"

#include <string>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "net/client/WNetClient.h"
#include "net/websocket/WebSocketService.h"

namespace QV::WNet {

namespace {

engine::Ref<WebsocketServiceManager>& InstanceRef() {
    static engine::Ref<WebsocketServiceManager> instance;
    return instance;
}

}  // namespace

WebsocketServiceManager* WebsocketServiceManager::Instance() {
    engine::Ref<WebsocketServiceManager>& instance = InstanceRef();
    if (!instance) {
        engine::Node* node = engine::Node::Create("WebsocketServiceManager");
        node->SetSurvivesSceneLoads(true);
        instance = engine::Ref<WebsocketServiceManager>(node->AddComponent<WebsocketServiceManager>());
    }
    return instance.Get();
}

void WebsocketServiceManager::InstallServiceProvider(WNetClient& client) {
    // The lambda asks Instance() on each call instead of capturing a service, so it follows a
    // manager that was destroyed and made again.
    client.SetServiceProvider(
        WNetServiceType::WebsocketService,
        []() -> std::shared_ptr<IWNetChannelService> { return Instance()->GetWebSocketService(); });
}

void WebsocketServiceManager::OnCreate() {
    webSocketService_ = std::make_shared<WebSocketService>();
}

void WebsocketServiceManager::OnUpdate() {
    if (webSocketService_) webSocketService_->UpdateConnections();
}

void WebsocketServiceManager::OnDestroy() {
    if (webSocketService_) webSocketService_->Shutdown();
    // Emptying the shared reference lets the next Instance() build a new node and component.
    InstanceRef() = engine::Ref<WebsocketServiceManager>();
}

}  // namespace QV::WNet
