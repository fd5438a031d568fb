#include "platform/InstallPlatform.h"

#include "engine/native/NativeBridge.h"
#include "frame/base/FrameHooks.h"
#include "platform/PlatformSettings.h"
#include "platform/wrap_Platform.h"

namespace QV {

bool InstallPlatform(const engine::PackageSettings& settings, std::string* error) {
    if (!NativeCore::PlatformSettings::Load(settings, error)) return false;
    // The engine's main thread lives in the native side's virtual machine for the whole run.
    engine::NativeBridge::AttachCurrentThread();
    FrameHooks::Current().AddScriptClasses(&RegisterPlatformScriptClasses);
    return true;
}

}  // namespace QV
