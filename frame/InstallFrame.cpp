/*
 * Plugs the frame layer into the engine: it loads the launcher settings, installs the facade's
 * managers, registers components by name, then hands over callbacks for the script classes and the
 * root's Lua module.
 */
#include "frame/InstallFrame.h"

#include "engine/content/ComponentRegistry.h"
#include "frame/app/Launcher.h"
#include "frame/app/Reporter.h"
#include "frame/app/SelectServer.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"
#include "frame/pool/ConfigAssetManager.h"
#include "frame/pool/ObjectPoolManager.h"
#include "frame/presentation/LanguageManager.h"
#include "frame/root/Stagework.h"
#include "frame/script/LuaFrameworkModule.h"
#include "frame/wrap_Frame.h"

namespace QV {

bool InstallFrame(const engine::PackageSettings& settings, std::string* error) {
    // Comes first, so a failed load returns before anything is installed or registered; it is the
    // only path to false.
    if (!LauncherSettings::Load(settings, error)) return false;
    QVFacade::Install<QVUpdate>();
    QVFacade::Install<ObjectPoolManager>();
    QVFacade::Install<LanguageManager>();
    QVFacade::Install<ConfigAssetManager>();
    engine::ComponentRegistry::Register<Launcher>("Launcher");
    engine::ComponentRegistry::Register<Reporter>("Reporter");
    // The registered name leaves out the namespace: NR::SelectServer is entered as plain
    // "SelectServer".
    engine::ComponentRegistry::Register<NR::SelectServer>("SelectServer");
    // Only the function's address is passed here.
    FrameHooks::Current().AddScriptClasses(&RegisterFrameScriptClasses);
    // Tables that scripts add to the module are updated by the foundation root every frame.
    QVFramework::Stagework::AddStartupRegistration(
        [](QVFramework::Stagework& root) { root.GetModule<UIFramework::LuaFrameworkModule>(); });
    return true;
}

}  // namespace QV
