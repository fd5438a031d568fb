#pragma once
// What frame/ needs of the libraries built after it (download/, assets/, ui/): one table of callables that
// each library's Install fills at start-up, before the first scene loads. frame/ never includes those
// libraries; tests fill the table with fakes. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace binding {
class LuaEnv;
}

namespace engine {
class RectTransform;
}

namespace QV {

struct FrameHooks {
    // WDownload::Setup(readWritePath, readOnlyPath, addressRoot, completed). Empty: nothing is set up and
    // `completed` is never called.
    std::function<void(const std::string& readWritePath, const std::string& readOnlyPath,
                       const std::string& addressRoot, std::function<void(bool)> completed)>
        downloadSetup;
    // HotUpdateUtils::GetHotUpdateLoadPath(relativePath). Empty: see HotUpdateLoadPath below.
    std::function<std::string(const std::string& relativePath)> hotUpdateLoadPath;
    // HotUpdateManager::Instance().Shutdown(). Empty: nothing.
    std::function<void()> hotUpdateShutdown;
    // WDownload::GetAssetPath(path, offset): the local file a bundle path is read from. Empty: the path as
    // given, "\" turned into "/", offset 0.
    std::function<std::string(const std::string& path, uint64_t& offset)> downloadAssetPath;

    // AddressablesManager::Init(callback) and AddressablesManager::UpdateCatalog(callback). Empty: the
    // callback is never called.
    std::function<void(std::function<void()> callback)> addressablesInit;
    std::function<void(std::function<void()> callback)> addressablesUpdateCatalog;
    // Stores the asset-bundle decryption password (EncryptBundleStream's). The bytes are a secret: never log
    // them. Empty: dropped.
    std::function<void(std::string password)> setBundlePassword;

    // PageRoot::Instance()->root, the screen-sized rectangle pages go under; made on first use. Empty, or
    // null: there is no page root.
    std::function<engine::RectTransform*()> pageRoot;

    // Every library's Register<Lib>ScriptClasses, in build order: each library's Install adds its own.
    // A new game environment gets them all, in that order. Empty: none.
    using ScriptClasses = void (*)(binding::LuaEnv& env);
    std::vector<ScriptClasses> scriptClasses;
    // Appends; a registration already there stays where it is.
    void AddScriptClasses(ScriptClasses registerClasses);
    void RegisterScriptClasses(binding::LuaEnv& env) const;

    // The table in use. Fill it before the first scene loads; tests reset it with `Current() = {}`.
    static FrameHooks& Current();

    // The current hook's answer, or without one the packaged copy: streaming-assets folder + "/" +
    // relativePath.
    static std::string HotUpdateLoadPath(const std::string& relativePath);
};

}  // namespace QV
