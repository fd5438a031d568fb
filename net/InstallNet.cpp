#include "net/InstallNet.h"

#include "frame/facade/QVFacade.h"
#include "net/client/WNetClient.h"
#include "net/script/WNetManager.h"
#include "net/websocket/WebsocketServiceManager.h"

namespace QV {

void InstallNetManagers() {
    QVFacade::Install<WNetManager>();
    WNet::WebsocketServiceManager::InstallServiceProvider(WNet::WNetClient::Instance());
}

}  // namespace QV
