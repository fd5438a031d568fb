#pragma once
// The older loader over the script content bundle: the developer-tool host owns and disposes one, but never
// installs it. Opens the bundle on the first load. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/Bundle.h"

namespace QV {

class LuaLoader {
  public:
    static constexpr std::string_view LuaBundleRelativePath =
        "/assetbundles/assets-artsres-luabytes@1_assets_all.bundle";

    LuaLoader();
    ~LuaLoader();
    LuaLoader(const LuaLoader&) = delete;
    LuaLoader& operator=(const LuaLoader&) = delete;

    // Lower-cases the path (written back), then searches the bundle; a miss is logged.
    std::optional<std::string> LoadLuaScriptText(std::string& scriptPath);
    // Searches with the path as given, silently.
    std::optional<std::string> DoLoadLuaScriptText(const std::string& scriptPath);

    // The file preName + "/" + scriptPath + ".lua" (".lua.bytes"), or nothing when it does not exist.
    static std::optional<std::string> LoadLuaByLocalText(const std::string& preName,
                                                         const std::string& scriptPath);
    static std::optional<std::string> LoadLuaByLocalByte(const std::string& preName,
                                                         const std::string& scriptPath);
    // The built-in text resource preName + "/" + scriptPath + ".lua", or nothing.
    static std::optional<std::string> LoadLuaByResourceText(const std::string& preName,
                                                            const std::string& scriptPath);
    static bool IsStaticLua(const std::string& scriptPath);
    static bool IsLockStepLua(const std::string& scriptPath) {
        return scriptPath.find("lockstep/") != std::string::npos;
    }
    static bool IsLoadLocalBytes() { return false; }

    // Once: empties the search list when disposing, unloads the bundle with what was loaded from it. Loads
    // after it answer nothing.
    void Dispose() { Dispose(true); }
    void Dispose(bool disposing);
    bool Disposed() const { return disposed; }

    const std::string& LuaBytesReadOnlyPath() const { return luaBytesReadOnlyPath; }
    const std::string& LuaBytesReadWritePath() const { return luaBytesReadWritePath; }
    const std::vector<std::string>& SearchPaths() const { return luaSearchPaths; }

  private:
    std::optional<std::string> Search(const std::string& scriptPath);
    // The copy to open: the downloaded one only when the content updater vouches for it.
    std::string BundleToOpen() const;

    std::string luaBytesReadOnlyPath;
    std::string luaBytesReadWritePath;
    std::vector<std::string> luaSearchPaths;
    bool disposed = false;
    engine::Ref<engine::Bundle> luaAssetBundle;
};

}  // namespace QV
