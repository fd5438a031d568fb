/*
 * Turns a module name into script bytes by trying it under several search paths inside one bundle.
 * Load opens the bundle when it is first needed and passes the name to Find, which copies the
 * bytes out of the first text asset it meets. Standard exceptions on the way are logged and end as
 * an empty answer. Dispose and the destructor both finish in UnloadBundle.
 */
#include "frame/script/LuaAssetBundleLoader.h"

#include <exception>
#include <utility>

#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "frame/base/FrameHooks.h"
#include "frame/base/GameConst.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {
constexpr std::string_view kScriptSuffix = ".lua.bytes";
}  // namespace

LuaAssetBundleLoader::LuaAssetBundleLoader()
    : LuaAssetBundleLoader(FrameHooks::HotUpdateLoadPath(std::string(LuaBundleRelativePath))) {}

LuaAssetBundleLoader::LuaAssetBundleLoader(std::string assetBundlePath)
    : assetBundlePath_(std::move(assetBundlePath)) {
    // The three paths differ in their folder alone: a module "main" is looked for directly under
    // the root, in its "app" folder and in its "configs" folder.
    const std::string root(GameConst::PATH_LUA_LOAD_DYNAMIC);
    AddSearchPath(LuaLoaderPath(root, kScriptSuffix));
    AddSearchPath(LuaLoaderPath(root + "/app", kScriptSuffix));
    AddSearchPath(LuaLoaderPath(root + "/configs", kScriptSuffix));
}

LuaAssetBundleLoader::~LuaAssetBundleLoader() {
    UnloadBundle();
}

std::optional<std::string> LuaAssetBundleLoader::Load(std::string& name) {
    try {
        if (disposed_) return std::nullopt;
        if (!luaAssetBundle_) {
            ++bundleOpenCount_;
            luaAssetBundle_ = engine::Bundle::LoadFromFile(assetBundlePath_);
            if (!luaAssetBundle_) {
                engine::Log::Error("[LuaAssetBundleLoader:Load] Load Lua AssetBundle Failed : " +
                                   assetBundlePath_);
                return std::nullopt;
            }
        }
        // A standard exception inside Find is logged there and comes back as an empty result, so
        // it adds the missing-script line as well.
        if (std::optional<std::string> bytes = Find(name)) return bytes;
        QVLog::Error("[LuaAssetBundleLoader:Load] Error! Lua is missing, luaScriptPath: " + name);
    } catch (const std::exception& e) {
        QVLog::Error(e.what());
    }
    return std::nullopt;
}

std::optional<std::string> LuaAssetBundleLoader::Find(const std::string& name) {
    try {
        for (const LuaLoaderPath& path : luaSearchPaths_) {
            path.GetFullname(name, assetName_);
            const engine::Ref<engine::Asset> asset = luaAssetBundle_->LoadAsset(assetName_);
            if (!asset) continue;
            // Only the copy stays: the asset goes at once, the bundle stays open for the next require.
            std::optional<std::string> bytes;
            // An asset of another type leaves `bytes` unset, and the search moves on to the next
            // path after unloading it. An empty text asset counts as found, because the optional
            // then holds an empty string.
            if (asset->TypeName() == "text") bytes = asset->Bytes();
            luaAssetBundle_->UnloadAsset(asset.Get());
            if (bytes) return bytes;
        }
    } catch (const std::exception& e) {
        QVLog::Error(e.what());
    }
    return std::nullopt;
}

void LuaAssetBundleLoader::Dispose(bool disposing) {
    LuaLoaderBase::Dispose(disposing);
    // Raised before the bundle goes, so a later Load stops at its first test instead of opening
    // the file again.
    disposed_ = true;
    QVLog::Info("LuaAssetBundleLoader Dispose");
    UnloadBundle();
}

void LuaAssetBundleLoader::UnloadBundle() {
    if (luaAssetBundle_) luaAssetBundle_->Unload(true);
    // With the handle cleared, a second call does nothing, such as the destructor's after Dispose.
    luaAssetBundle_ = {};
}

}  // namespace QV
