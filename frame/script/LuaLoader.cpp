/*
 * Finds a script's bytes in the content bundle, trying each search folder as an asset-name prefix.
 * Both bundle load calls go through Search, which opens the bundle when none is open and keeps it
 * in luaAssetBundle for later calls, until Dispose or the destructor unloads it. BundleToOpen
 * picks the file at the moment of opening, so a copy downloaded later is not looked at while a
 * bundle is open. The static loaders touch no state of the object.
 */
#include "frame/script/LuaLoader.h"

#include <algorithm>
#include <cctype>

#include "engine/content/Resources.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "frame/base/FrameHooks.h"
#include "frame/base/GameConst.h"
#include "frame/util/FileUtil.h"

namespace QV {

LuaLoader::LuaLoader()
    : luaBytesReadOnlyPath(GameConst::streamingtLoadPath() + std::string(LuaBundleRelativePath)),
      luaBytesReadWritePath(GameConst::persistenceLoadPath() + std::string(LuaBundleRelativePath)) {
    const std::string root(GameConst::PATH_LUA_LOAD_DYNAMIC);
    luaSearchPaths = {root, root + "/app", root + "/configs"};
}

// After Dispose the reference is null, so the bundle is not unloaded a second time here.
LuaLoader::~LuaLoader() {
    if (luaAssetBundle) luaAssetBundle->Unload(true);
}

std::string LuaLoader::BundleToOpen() const {
    if (!::FileUtil::IsFileExists(luaBytesReadWritePath)) return luaBytesReadOnlyPath;
    // A file planted in the read-write folder is not trusted: the content updater's verified-copy rule names
    // the downloaded copy only when it vouches for it.
    const std::string relative(LuaBundleRelativePath.substr(1));
    return FrameHooks::HotUpdateLoadPath(relative) == luaBytesReadWritePath ? luaBytesReadWritePath
                                                                            : luaBytesReadOnlyPath;
}

std::optional<std::string> LuaLoader::Search(const std::string& scriptPath) {
    if (disposed) return std::nullopt;
    // Walks the list from the back, so the last folder wins: "ui/main" is tried as root +
    // "/configs/ui/main.lua.bytes", then under root + "/app", then under the root itself.
    for (auto it = luaSearchPaths.rbegin(); it != luaSearchPaths.rend(); ++it) {
        if (!luaAssetBundle) {
            const std::string path = BundleToOpen();
            luaAssetBundle = engine::Bundle::LoadFromFile(path);
            // The member stays null after a failed open, so the next folder, or a later call,
            // tries to open it again.
            if (!luaAssetBundle) {
                engine::Log::Error("[LuaLoader:LoadLuaByAssetBundle] load lua asset bundle failed: " + path);
                continue;
            }
        }
        const engine::Ref<engine::Asset> asset =
            luaAssetBundle->LoadAsset(*it + "/" + scriptPath + ".lua.bytes");
        // An asset of another type counts as a miss and the search goes on.
        if (asset && asset->TypeName() == "text") return asset->Bytes();
    }
    return std::nullopt;
}

std::optional<std::string> LuaLoader::LoadLuaScriptText(std::string& scriptPath) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values
    // that non-ASCII bytes have where char is signed.
    std::transform(scriptPath.begin(), scriptPath.end(), scriptPath.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::optional<std::string> bytes = Search(scriptPath);
    if (!bytes)
        engine::Log::Error("[LuaLoader:LoadLuaScriptText] Error! Lua is missing, scriptPath: " + scriptPath +
                           ".lua");
    return bytes;
}

std::optional<std::string> LuaLoader::DoLoadLuaScriptText(const std::string& scriptPath) {
    return Search(scriptPath);
}

std::optional<std::string> LuaLoader::LoadLuaByLocalText(const std::string& preName,
                                                         const std::string& scriptPath) {
    return ::FileUtil::ReadFile(preName + "/" + scriptPath + ".lua");
}

std::optional<std::string> LuaLoader::LoadLuaByLocalByte(const std::string& preName,
                                                         const std::string& scriptPath) {
    return ::FileUtil::ReadFile(preName + "/" + scriptPath + ".lua.bytes");
}

std::optional<std::string> LuaLoader::LoadLuaByResourceText(const std::string& preName,
                                                            const std::string& scriptPath) {
    const engine::Ref<engine::Asset> asset = engine::Resources::LoadText(preName + "/" + scriptPath + ".lua");
    if (!asset || asset->TypeName() != "text") return std::nullopt;
    return asset->Bytes();
}

bool LuaLoader::IsStaticLua(const std::string& scriptPath) {
    // The leading "/" lets an entry match from the start of a name: "/main.lua" is found for
    // "main" and "ui/main", but not for "domain".
    const std::string path = "/" + scriptPath + ".lua";
    for (const std::string& entry : GameConst::STATIC_LUA_FILES()) {
        if (path.find(entry) != std::string::npos) return true;
    }
    return false;
}

void LuaLoader::Dispose(bool disposing) {
    if (disposed) return;
    if (disposing) luaSearchPaths.clear();
    if (luaAssetBundle) luaAssetBundle->Unload(true);
    luaAssetBundle = {};
    disposed = true;
}

}  // namespace QV
