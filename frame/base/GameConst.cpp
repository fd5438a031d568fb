#include "frame/base/GameConst.h"

#include "engine/content/Application.h"

namespace QV {

// The folders are read from the application when asked rather than once, so a reconfigured application
// (every test does it) is seen; in a running client they never change.
std::string GameConst::PATH_LUA_TEXT() {
    return engine::Application::DataPath() + "/lua";
}
std::string GameConst::PATH_LUA_EDITOR_TEXT() {
    return engine::Application::DataPath() + "/Scripts/Editor/Lua";
}
std::string GameConst::PATH_LUA_BYTE() {
    return engine::Application::DataPath() + "/artsres/luabytes";
}

const std::vector<std::string>& GameConst::STATIC_LUA_FILES() {
    static const std::vector<std::string> files;
    return files;
}

std::string GameConst::persistenceLoadPath() {
    return persistenceLoadPath_ ? *persistenceLoadPath_ : engine::Application::PersistentDataPath();
}
void GameConst::SetPersistenceLoadPath(std::string path) {
    persistenceLoadPath_ = std::move(path);
}

std::string GameConst::streamingtLoadPath() {
    return streamingtLoadPath_ ? *streamingtLoadPath_ : engine::Application::StreamingAssetsPath();
}
void GameConst::SetStreamingtLoadPath(std::string path) {
    streamingtLoadPath_ = std::move(path);
}

std::string GameConst::GetRuntimePlatformName() {
    return GetRuntimePlatformName(engine::Application::Platform());
}

std::string GameConst::GetRuntimePlatformName(int platform) {
    switch (platform) {
        case 0:  // macOS editor
        case 1:  // macOS player
            return "macos";
        case 2:  // Windows player
        case 7:  // Windows editor
            return "windows";
        case 8:
            return "ios";
        case 11:
            return "android";
        default:
            return "default";
    }
}

}  // namespace QV
