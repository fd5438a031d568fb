// How scripts see the download facade: Setup with a callback, GetAssetPath returning the path and its
// offset, and the settings as fields. CallSdkFunction takes a function (name, args) answering a text or nil.
#include "download/facade/WDownload.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"

namespace QVFramework {

void WrapWDownload(binding::LuaEnv& env) {
    binding::ClassBinder<WDownload>(env, "QVFramework.WDownload")
        .StaticFunction("Setup",
                        [](const std::string& readWritePath, const std::string& readOnlyPath,
                           const std::string& addressRoot, binding::LuaFunction completed) {
                            std::function<void(bool)> onCompleted;
                            if (completed) {
                                auto fn = std::make_shared<binding::LuaFunction>(std::move(completed));
                                onCompleted = [fn](bool result) { fn->Call(result); };
                            }
                            WDownload::Setup(readWritePath, readOnlyPath, addressRoot, onCompleted);
                        })
        .StaticFunction("GetAssetPath",
                        [](const std::string& internalId) {
                            uint64_t offset = 0;
                            std::string path = WDownload::GetAssetPath(internalId, offset);
                            return std::make_tuple(std::move(path), offset);
                        })
        .StaticFunction("GetReadableSize", &WDownload::GetReadableSize)
        .StaticFunction("GetReadableSpeed", &WDownload::GetReadableSpeed)
        .StaticProperty("MaxWorkerCount", &WDownload::MaxWorkerCount, &WDownload::SetMaxWorkerCount)
        .StaticProperty("ForceDisableRangeDownload", &WDownload::ForceDisableRangeDownload,
                        &WDownload::SetForceDisableRangeDownload)
        .StaticProperty("ForceDisableNativeDownload", &WDownload::ForceDisableNativeDownload,
                        &WDownload::SetForceDisableNativeDownload)
        .StaticProperty("DisableSilenceUpdate", &WDownload::DisableSilenceUpdate,
                        &WDownload::SetDisableSilenceUpdate)
        .StaticProperty("ReadTimeout", &WDownload::ReadTimeout, &WDownload::SetReadTimeout)
        .StaticProperty("RedundantSize", &WDownload::RedundantSize, &WDownload::SetRedundantSize)
        .StaticProperty("CallSdkFunction", &WDownload::CallSdkFunction, &WDownload::SetCallSdkFunction)
        .StaticProperty("CallSdkService", &WDownload::CallSdkService, &WDownload::SetCallSdkService);
}

}  // namespace QVFramework
