#pragma once
// Shared constants of the client.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV {

class GameConst {
  public:
    GameConst() = delete;

    // Root of the scripts inside the script bundle; the loaders also search "/app" and "/configs" below it.
    static constexpr std::string_view PATH_LUA_LOAD_DYNAMIC = "Assets/artsres/luabytes";
    static constexpr float Epsilon = 0.0001f;
    static constexpr float DEV_TARGET_FRAME = 30.0f;

    // Below the application data folder: "/lua", "/Scripts/Editor/Lua", "/artsres/luabytes".
    static std::string PATH_LUA_TEXT();
    static std::string PATH_LUA_EDITOR_TEXT();
    static std::string PATH_LUA_BYTE();
    static const std::vector<std::string>& STATIC_LUA_FILES();  // empty

    // The persistent data and streaming-assets folders until the scripts replace them.
    static std::string persistenceLoadPath();
    static void SetPersistenceLoadPath(std::string path);
    static std::string streamingtLoadPath();
    static void SetStreamingtLoadPath(std::string path);

    // "macos", "windows", "ios", "android" or "default", from the running engine's platform number or the
    // one given.
    static std::string GetRuntimePlatformName();
    static std::string GetRuntimePlatformName(int platform);

  private:
    // Main thread only: the scripts' replacements of the two load paths.
    static inline std::optional<std::string> persistenceLoadPath_;
    static inline std::optional<std::string> streamingtLoadPath_;
};

}  // namespace QV
