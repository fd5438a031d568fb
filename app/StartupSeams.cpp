/*
 * Ties the frame's start-up to libraries it does not call directly. One function registers
 * component types under plain names, the other fills the hook table with functions and small
 * lambdas that find their target when called. The hooks must be in place before RunClient builds
 * its EntryWatch, which wraps addressablesInit and downloadSetup only if they are already set;
 * filling them again afterwards would drop those wrappers.
 */
#include "app/StartupSeams.h"

#include <string>

#include "assets/addressables/AddressablesManager.h"
#include "assets/addressables/AddressablesUpdate.h"
#include "assets/assetstools/EncryptBundleStream.h"
#include "assets/wrap_Assets.h"
#include "download/facade/HotUpdateManager.h"
#include "download/facade/HotUpdateUtils.h"
#include "download/facade/WDownload.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/ui/Dropdown.h"
#include "frame/app/Launcher.h"
#include "frame/app/Reporter.h"
#include "frame/app/SelectServer.h"
#include "frame/base/FrameHooks.h"
#include "frame/wrap_Frame.h"
#include "net/wrap_Net.h"
#include "ui/page/PageRoot.h"

namespace app {

void RegisterStartupComponents() {
    using engine::ComponentRegistry;
    // The registered name leaves out the namespace: QV::NR::SelectServer, for example, is known as
    // "SelectServer".
    ComponentRegistry::Register<QV::Launcher>("Launcher");
    ComponentRegistry::Register<QV::AddressablesUpdate>("AddressablesUpdate");
    ComponentRegistry::Register<QV::Reporter>("Reporter");
    ComponentRegistry::Register<QV::NR::SelectServer>("SelectServer");
    ComponentRegistry::Register<engine::Dropdown>("Dropdown");
    ComponentRegistry::Register<QV::NR::PageRoot>("PageRoot");
}

void InstallFrameHooks() {
    QV::FrameHooks& hooks = QV::FrameHooks::Current();
    hooks.downloadSetup = &QVFramework::WDownload::Setup;
    hooks.hotUpdateLoadPath = &QV::HotUpdateUtils::GetHotUpdateLoadPath;
    // Instance() is reached when the hook runs, not while the hooks are being filled.
    hooks.hotUpdateShutdown = [] { QV::HotUpdateManager::Instance().Shutdown(); };
    hooks.downloadAssetPath = &QVFramework::WDownload::GetAssetPath;
    hooks.addressablesInit = &QV::AddressablesManager::Init;
    hooks.addressablesUpdateCatalog = &QV::AddressablesManager::UpdateCatalog;
    hooks.setBundlePassword = [](std::string password) {
        QV::Asset::EncryptBundleStream::password = std::move(password);
    };
    // Looked up afresh on each call. The result is null while no PageRoot instance exists, so a
    // caller has to check it.
    hooks.pageRoot = []() -> engine::RectTransform* {
        QV::NR::PageRoot* pageRoot = QV::NR::PageRoot::Instance();
        return pageRoot != nullptr ? pageRoot->root : nullptr;
    };
    // In build order; the higher libraries add theirs as they gain script-facing classes.
    hooks.registerScriptClasses = [](binding::LuaEnv& env) {
        QV::RegisterFrameScriptClasses(env);
        QV::RegisterAssetsScriptClasses(env);
        QV::RegisterNetScriptClasses(env);
    };
}

}  // namespace app
