/*
 * Loads and unloads addressable scenes by path, keeping one record per path while its scene is
 * loading, loaded or unloading. LoadScene and UnloadScene start an operation and park the caller's
 * function in the record; the completion handler looks the record up again, updates its flags and
 * hands the parked functions to CallPending. Load and unload waiters share one list, which works
 * because the two flags are not set together.
 */
#include "ui/menu/SceneManager.h"

#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/Log.h"

namespace QV::UIFramework {

const SceneManager::SceneItem* SceneManager::Find(const std::string& assetPath) const {
    auto it = scenePathReference_.find(assetPath);
    return it != scenePathReference_.end() ? &it->second : nullptr;
}

// Callers that want no answer may have parked an empty function; it is skipped, since calling an
// empty std::function throws.
void SceneManager::CallPending(const std::string& /*assetPath*/, std::vector<Function> pending,
                               bool succeeded) {
    for (const Function& function : pending)
        if (function) function(succeeded);
}

void SceneManager::LoadScene(const std::string& assetPath, engine::LoadMode loadMode, Function function) {
    auto it = scenePathReference_.find(assetPath);
    // With a record present no new load starts and loadMode is ignored. The last branch is reached
    // when the scene is already loaded, so the function is called at once.
    if (it != scenePathReference_.end()) {
        SceneItem& item = it->second;
        if (item.unLoading) {
            engine::Log::Error("try to load a scene(" + assetPath + ") that is unloading");
        } else if (item.loading) {
            item.pendingFuncs.push_back(std::move(function));
        } else if (function) {
            function(true);
        }
        return;
    }
    SceneItem& item = scenePathReference_[assetPath];
    item.loading = true;
    item.pendingFuncs.push_back(std::move(function));
    item.loadHandle = engine::Addressables::LoadSceneAsync(assetPath, loadMode, true,
                                                           engine::Addressables::kDefaultScenePriority);
    item.loadHandle.OnCompleted([this, assetPath](const engine::OperationHandle& done) {
        // Looked up again by path because Release may have cleared the records while the load ran;
        // in that case no function is called.
        auto found = scenePathReference_.find(assetPath);
        if (found == scenePathReference_.end()) return;
        SceneItem& entry = found->second;
        entry.loading = false;
        const bool succeeded = done.Status() == engine::OperationStatus::Succeeded;
        std::vector<Function> pending = std::move(entry.pendingFuncs);
        entry.pendingFuncs.clear();
        if (succeeded) {
            if (auto scene = done.Result().As<engine::SceneInstance>()) entry.LoadedScene = *scene;
        } else {
            // A failed load leaves no record, so the next LoadScene of this path starts afresh.
            scenePathReference_.erase(found);
        }
        CallPending(assetPath, std::move(pending), succeeded);
    });
}

void SceneManager::UnloadScene(const std::string& assetPath, Function function) {
    auto it = scenePathReference_.find(assetPath);
    if (it == scenePathReference_.end()) {
        engine::Log::Error(kNotLoaded);
        return;
    }
    SceneItem& item = it->second;
    if (item.loading) {
        engine::Log::Error("try to unload a scene(" + assetPath + ") that is loading");
        return;
    }
    item.pendingFuncs.push_back(std::move(function));
    if (item.unLoading) return;
    item.unLoading = true;
    // By the scene record, so that a refused unload leaves the scene loaded and unloadable again.
    const engine::OperationHandle unload = engine::Addressables::UnloadSceneAsync(item.LoadedScene, true);
    unload.OnCompleted([this, assetPath](const engine::OperationHandle& done) {
        const bool succeeded = done.Status() == engine::OperationStatus::Succeeded;
        done.Release();
        auto found = scenePathReference_.find(assetPath);
        if (found == scenePathReference_.end()) return;
        SceneItem& entry = found->second;
        entry.unLoading = false;
        std::vector<Function> pending = std::move(entry.pendingFuncs);
        entry.pendingFuncs.clear();
        // Erased before the functions run, so that one which loads the same path again starts a
        // new load instead of meeting this record.
        if (succeeded) scenePathReference_.erase(found);
        CallPending(assetPath, std::move(pending), succeeded);
    });
}

}  // namespace QV::UIFramework
