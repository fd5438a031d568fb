/*
 * Answers a script's module name with the bytes of its source, read either from plain files or
 * from text assets of the addressable system. The base class normalises the search location once
 * and strips the byte-order mark. Each concrete loader builds a full name from the module name,
 * fetches the bytes and reports a miss as an empty optional. The asset loader also keeps state
 * between calls: the first handle it obtains stays held until disposal.
 */
#include "frame/script/UIFrameworkLoader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/script/LuaLoaderPath.h"
#include "frame/util/FileUtil.h"

namespace QV::UIFramework {

LoaderBase::LoaderBase(std::string_view prefix, std::string_view suffix) {
    const LuaLoaderPath path(prefix, suffix);
    this->prefix = path.Prefix();
    this->suffix = path.Suffix();
}

bool LoaderBase::HasBOMFlag(std::string_view data) {
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
           static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF;
}

std::string LoaderBase::WithoutBOM(std::string data) {
    if (HasBOMFlag(data)) data.erase(0, 3);
    return data;
}

// The lambda owns a share of the loader, so the loader lives as long as any copy of the callable.
// The name passes by reference, so a rename made in Load reaches the caller.
binding::ModuleLoader LoaderBase::ToModuleLoader(std::shared_ptr<LoaderBase> loader) {
    return [loader = std::move(loader)](std::string& name) { return loader->Load(name); };
}

std::optional<std::string> UIFrameworkLoader::Load(std::string& name) {
    std::string fullName = GetFullname(name);
    if (!::FileUtil::IsFileExists(fullName)) return std::nullopt;
    std::optional<std::string> bytes = ::FileUtil::ReadFile(fullName);
    if (!bytes) return std::nullopt;
    // The rename comes last, so a failed read leaves the caller's name untouched.
    name = std::move(fullName);
    return WithoutBOM(std::move(*bytes));
}

UIFrameworkAssetLoader::~UIFrameworkAssetLoader() {
    Dispose(true);
}

std::string UIFrameworkAssetLoader::GetFullname(const std::string& className) const {
    std::string path = className;
    // Dots are replaced before the suffix is added, so those in ".lua.txt" survive: "ui.Main"
    // under "Common/System/" becomes "Common/System/ui/Main.lua.txt".
    std::replace(path.begin(), path.end(), '.', '/');
    return prefix + path + suffix;
}

std::optional<std::string> UIFrameworkAssetLoader::Load(std::string& name) {
    if (name.find("emmy_core") != std::string::npos) return std::nullopt;
    const std::string fullName = GetFullname(name);
    std::optional<std::string> bytes;
    try {
        const engine::OperationHandle handle = engine::Addressables::LoadAssetAsync(
            engine::ResourceKey(fullName), engine::EngineTypes::TextAsset());
        handle.WaitForCompletion();
        const auto* asset = handle.Result().Get<engine::Asset>();
        // The bytes must be taken before the release below, which may let the asset go.
        if (asset != nullptr && !asset->IsDestroyed()) bytes = asset->Bytes();
        if (!handleHolden) {
            bundleReference = handle;
            handleHolden = true;
        } else {
            handle.Release();
        }
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
    if (bytes) return WithoutBOM(std::move(*bytes));
    engine::Log::Error("Load lua from path " + name + " full name is " + fullName + " failed");
    return std::nullopt;
}

// Clearing the flag makes a repeated call harmless: an explicit Dispose followed by the destructor
// releases the handle once. A later Load would hold a new handle.
void UIFrameworkAssetLoader::Dispose(bool) {
    if (!handleHolden) return;
    bundleReference.Release();
    bundleReference = {};
    handleHolden = false;
}

}  // namespace QV::UIFramework
