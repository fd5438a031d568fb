// Feeds arbitrary bytes to the bundle reader; whatever loads is walked whole and unloaded.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/Bundle.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Ref<engine::Bundle> bundle =
        engine::Bundle::LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size));
    if (!bundle) return 0;
    for (const std::string& name : bundle->AssetNames()) {
        if (!bundle->Contains(name) || !bundle->LoadAsset(name)) __builtin_trap();
        for (const engine::Ref<engine::Asset>& asset : bundle->LoadAssetWithSubAssets(name))
            if (!asset || asset->TypeName().empty()) __builtin_trap();
    }
    const auto all = bundle->LoadAllAssets();
    // With true: assets kept past a false unload would pile up over a run.
    bundle->Unload(true);
    for (const auto& asset : all)
        if (asset) __builtin_trap();
    if (!engine::Bundle::AllLoadedBundles().empty()) __builtin_trap();
    return 0;
}
