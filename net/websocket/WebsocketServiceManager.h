#pragma once
// The engine component that owns the WebSocket service and updates it once per frame on the main thread.

#include <memory>

#include "engine/core/Component.h"

namespace QV::WNet {

class WNetClient;
class WebSocketService;

class WebsocketServiceManager : public engine::Component {
  public:
    // The component on the node "WebsocketServiceManager" (kept across scene loads), made on first use.
    static WebsocketServiceManager* Instance();
    // Makes `client`'s CreateService answer a WebsocketService configuration with the manager's service.
    static void InstallServiceProvider(WNetClient& client);

    const std::shared_ptr<WebSocketService>& GetWebSocketService() const { return webSocketService_; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    std::shared_ptr<WebSocketService> webSocketService_;
};

}  // namespace QV::WNet
