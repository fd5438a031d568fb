#include "platform/InstallPlatform.h"

#include "engine/native/NativeBridge.h"
#include "frame/base/FrameHooks.h"
#include "frame/root/Stagework.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/sdk/Wsdk.h"
#include "platform/wrap_Platform.h"

namespace QV {

bool InstallPlatform(const engine::PackageSettings& settings, std::string* error) {
    if (!NativeCore::PlatformSettings::Load(settings, error)) return false;
    // The engine's main thread lives in the native side's virtual machine for the whole run.
    engine::NativeBridge::AttachCurrentThread();
    FrameHooks::Current().AddScriptClasses(&RegisterPlatformScriptClasses);
    return true;
}

void RunPlatformStartupHooks() {
    Log::WLogClient::CreateWLogClient();
    NativeCore::Wsdk::InitTaskLoop();
    NativeCore::Wsdk::UpdateWLogBundleId();
    // Enrolled with the root now, not only by the SDK's start reply: the root's shutdown stops the log
    // client's thread even in a run whose scripts never start the SDK.
    if (QVFramework::Stagework* root = QVFramework::Stagework::Instance()) root->GetModule<Log::WLogClient>();
}

}  // namespace QV
