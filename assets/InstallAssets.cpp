/*
 * Connects the asset library to the rest of the client at start-up. Managers go into the facade, a
 * component kind into the registry, and static AddressablesManager functions into the frame hooks,
 * through which hook callers reach them.
 */
#include "assets/InstallAssets.h"

#include <utility>

#include "assets/addressables/AddressablesManager.h"
#include "assets/addressables/AddressablesUpdate.h"
#include "assets/assetstools/EncryptBundleStream.h"
#include "assets/preload/ResourcePrealoder.h"
#include "assets/resource/ResourceLoading.h"
#include "assets/resource/ResourceManager.h"
#include "assets/wrap_Assets.h"
#include "engine/content/ComponentRegistry.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"

namespace QV {

bool InstallAssets(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    QVFacade::Install<ResourceManager>();
    QVFacade::Install<ResourcePrealoder>();
    ResourceLoading::Install();  // the display table loads through the resource manager
    engine::ComponentRegistry::Register<AddressablesUpdate>("AddressablesUpdate");
    FrameHooks& hooks = FrameHooks::Current();
    hooks.addressablesInit = &AddressablesManager::Init;
    hooks.addressablesUpdateCatalog = &AddressablesManager::UpdateCatalog;
    // The password lands in a static member, so one value serves the whole process and a later
    // call replaces it.
    hooks.setBundlePassword = [](std::string password) {
        Asset::EncryptBundleStream::password = std::move(password);
    };
    hooks.AddScriptClasses(&RegisterAssetsScriptClasses);
    return true;
}

}  // namespace QV
