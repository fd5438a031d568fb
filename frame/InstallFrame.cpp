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
#include "frame/wrap_Frame.h"

namespace QV {

bool InstallFrame(const engine::PackageSettings& settings, std::string* error) {
    if (!LauncherSettings::Load(settings, error)) return false;
    QVFacade::Install<QVUpdate>();
    QVFacade::Install<ObjectPoolManager>();
    QVFacade::Install<LanguageManager>();
    QVFacade::Install<ConfigAssetManager>();
    engine::ComponentRegistry::Register<Launcher>("Launcher");
    engine::ComponentRegistry::Register<Reporter>("Reporter");
    engine::ComponentRegistry::Register<NR::SelectServer>("SelectServer");
    FrameHooks::Current().AddScriptClasses(&RegisterFrameScriptClasses);
    return true;
}

}  // namespace QV
