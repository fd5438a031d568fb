#include "assets/InstallAssets.h"

#include "assets/preload/ResourcePrealoder.h"
#include "assets/resource/ResourceLoading.h"
#include "assets/resource/ResourceManager.h"
#include "frame/facade/QVFacade.h"

namespace QV {

void InstallAssetsManagers() {
    QVFacade::Install<ResourceManager>();
    QVFacade::Install<ResourcePrealoder>();
    ResourceLoading::Install();  // the display table loads through the resource manager
}

}  // namespace QV
