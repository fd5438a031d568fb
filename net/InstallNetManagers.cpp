/*
 * Puts the network manager into the facade and nothing else.
 */
#include "net/InstallNetManagers.h"

#include "frame/facade/QVFacade.h"
#include "net/script/WNetManager.h"

namespace QV {

void InstallNetManagers() {
    QVFacade::Install<WNetManager>();
}

}  // namespace QV
