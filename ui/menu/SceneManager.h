#pragma once
// Addressable scenes loaded and unloaded by path, one record per path, so that repeated requests for a scene
// still loading or unloading wait for the same operation; every waiting function learns whether it
// succeeded. SceneManagerLua is the scripts' static facade. Refused calls are logged as errors and call
// nothing. Main thread only; completions come from the addressable system on the main thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"
#include "frame/foundation/Singleton.h"

namespace QV::UIFramework {

class SceneManager : public QVFramework::Singleton<SceneManager> {
  public:
    using Function = std::function<void(bool succeeded)>;

    struct SceneItem {
        engine::OperationHandle loadHandle;  // the load's handle, released by the unload
        engine::SceneInstance LoadedScene;
        bool loading = false;
        bool unLoading = false;
        std::vector<Function> pendingFuncs;
    };

    static constexpr const char* kNotLoaded = "Try to unload a scene that is not loaded";

    void LoadScene(const std::string& assetPath, engine::LoadMode loadMode, Function function);
    void UnloadScene(const std::string& assetPath, Function function);

    // The record of that path, or null.
    const SceneItem* Find(const std::string& assetPath) const;
    // Forgets every record (teardown and tests); loaded scenes stay loaded.
    void Release() override { scenePathReference_.clear(); }

  private:
    friend class QVFramework::Singleton<SceneManager>;
    SceneManager() = default;

    // Calls and empties the record's waiting functions; the record may change or go during the calls.
    void CallPending(const std::string& assetPath, std::vector<Function> pending, bool succeeded);

    std::map<std::string, SceneItem> scenePathReference_;
};

// The scripts' static facade over the single SceneManager.
class SceneManagerLua {
  public:
    static void LoadScene(const std::string& addressToLoad, SceneManager::Function function) {
        SceneManager::Instance().LoadScene(addressToLoad, engine::LoadMode::Single, std::move(function));
    }
    static void LoadSceneAdditive(const std::string& addressToAdd, SceneManager::Function function) {
        SceneManager::Instance().LoadScene(addressToAdd, engine::LoadMode::Additive, std::move(function));
    }
    static void UnLoadScene(const std::string& loadedScene, SceneManager::Function function) {
        SceneManager::Instance().UnloadScene(loadedScene, std::move(function));
    }
};

}  // namespace QV::UIFramework
