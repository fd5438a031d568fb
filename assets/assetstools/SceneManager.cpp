/*
 * Runs scene loads and unloads in two stages: the completion of an operation only queues a pooled
 * record, and OnLateStep later takes the records in order, updates the path's entry and calls the
 * waiting callers. Loading and UnLoading therefore stay set until the record is handled, not just
 * until the operation ends, and they decide what a new request for the path does. The item is
 * shared by the map, the completion callback and the record, so it survives the removal of its
 * entry.
 */
#include "assets/assetstools/SceneManager.h"

#include <memory>
#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "frame/foundation/ReferencePool.h"

namespace QV::AssetsTools {

SceneManager::~SceneManager() {
    // Records still queued go back to the pool without running their handlers.
    for (AsyncSceneOpHandle* record : asyncOpHandleList) QVFramework::ReferencePool::Release(record);
}

void SceneManager::LoadScene(const std::string& assetPath, engine::LoadMode loadMode,
                             std::function<void(bool)> function, std::function<void(float)> progressFunction,
                             bool bAsync) {
    if (const auto it = scenePathReference.find(assetPath); it != scenePathReference.end()) {
        SceneItem& item = *it->second;
        if (item.UnLoading) {
            engine::Log::Error("try to load a scene(" + assetPath + ") that is unloading");
        } else if (item.Loading) {
            // Only the callback joins the running load; the mode and progress function of the
            // first caller stay in force.
            item.PendingFuncs.push_back(std::move(function));
        } else if (function) {
            function(true);
        }
        return;
    }
    auto item = std::make_shared<SceneItem>();
    item->LoadMode = loadMode;
    item->Loading = true;
    item->PendingFuncs.push_back(std::move(function));
    // Entered before the operation starts, so a further request for the path joins this load
    // instead of starting a second one.
    scenePathReference.emplace(assetPath, item);
    const engine::OperationHandle operation = engine::Addressables::LoadSceneAsync(
        assetPath, loadMode, true, engine::Addressables::kDefaultScenePriority);
    item->ProgressFunc = std::move(progressFunction);
    item->AsyncLoadOp = operation;
    // A weak handle: the operation may complete after the manager is destroyed, and its completion
    // then does nothing.
    const engine::Ref<SceneManager> self(this);
    operation.OnCompleted([self, assetPath, item](const engine::OperationHandle& done) {
        if (self)
            self->AddCompleteHandle(assetPath, done, item, [self](AsyncSceneOpHandle* record) {
                if (self) self->LoadSceneCompleteHandle(record);
            });
    });
    // After this wait the entry still counts as loading: until the late step handles the record,
    // GetSceneInstance gives the empty scene and UnloadScene refuses the path.
    if (!bAsync) operation.WaitForCompletion();
}

void SceneManager::UnloadScene(const std::string& assetPath, std::function<void(bool)> function) {
    const auto it = scenePathReference.find(assetPath);
    if (it == scenePathReference.end()) {
        engine::Log::Error("Try to unload a scene(" + assetPath + ") that is not loaded");
        return;
    }
    const std::shared_ptr<SceneItem> item = it->second;
    if (item->Loading) {
        engine::Log::Error("try to unload a scene(" + assetPath + ") that is loading");
        return;
    }
    // Added before the UnLoading check, so a caller who arrives during a running unload is
    // answered with that unload's result.
    item->PendingFuncs.push_back(std::move(function));
    if (item->UnLoading) return;
    item->UnLoading = true;
    const engine::Ref<SceneManager> self(this);
    auto handleFunction = [self](AsyncSceneOpHandle* record) {
        if (self) self->UnloadSceneCompleteHandle(record);
    };
    if (item->LoadMode == engine::LoadMode::Additive) {
        engine::Addressables::UnloadSceneAsync(item->LoadedScene, true)
            .OnCompleted([self, assetPath, item, handleFunction](const engine::OperationHandle& done) {
                if (self) self->AddCompleteHandle(assetPath, done, item, handleFunction);
            });
    } else {
        AddCompleteHandle(assetPath, {}, item, handleFunction);
    }
}

engine::SceneInstance SceneManager::GetSceneInstance(const std::string& address) const {
    const auto it = scenePathReference.find(address);
    // A Single scene loses its entry once loaded, so its path gives the empty scene too; a scene
    // being unloaded is still returned.
    if (it == scenePathReference.end() || it->second->Loading) return {};
    return it->second->LoadedScene;
}

// Runs no handler itself. The record keeps its own handle and a share of the item, and belongs to
// asyncOpHandleList until OnLateStep or the destructor releases it.
void SceneManager::AddCompleteHandle(const std::string& assetPath, const engine::OperationHandle& handle,
                                     const std::shared_ptr<SceneItem>& item,
                                     std::function<void(AsyncSceneOpHandle*)> handleFunction) {
    auto* record = QVFramework::ReferencePool::Acquire<AsyncSceneOpHandle>();
    record->AssetPath = assetPath;
    record->AsyncHandle = handle;
    record->CacheSceneItem = item;
    record->HandleFunction = std::move(handleFunction);
    asyncOpHandleList.push_back(record);
}

void SceneManager::CallPending(SceneItem& item, bool success) {
    // The latest caller first; a callback may add to the list, which is walked until empty.
    while (!item.PendingFuncs.empty()) {
        // Moved out and popped before the call, because the callback may grow the vector. Callers
        // A, B and C are answered as C, B, A; empty callbacks are skipped.
        std::function<void(bool)> function = std::move(item.PendingFuncs.back());
        item.PendingFuncs.pop_back();
        if (function) function(success);
    }
}

// Settles the flags and the map before any caller runs, so a callback sees the final state: a
// loaded additive scene keeps its entry, while a path without one can start a new load.
void SceneManager::LoadSceneCompleteHandle(AsyncSceneOpHandle* record) {
    const std::shared_ptr<SceneItem> item = record->CacheSceneItem;
    item->Loading = false;
    item->ProgressFunc = nullptr;
    const engine::OperationHandle& operation = record->AsyncHandle;
    const bool success = operation.IsValid() && operation.Status() == engine::OperationStatus::Succeeded;
    if (success) {
        if (const auto scene = operation.Result().As<engine::SceneInstance>()) item->LoadedScene = *scene;
        // Single-mode scenes are not tracked once loaded.
        if (item->LoadMode == engine::LoadMode::Single) scenePathReference.erase(record->AssetPath);
    } else {
        scenePathReference.erase(record->AssetPath);
    }
    CallPending(*item, success);
}

void SceneManager::UnloadSceneCompleteHandle(AsyncSceneOpHandle* record) {
    const std::shared_ptr<SceneItem> item = record->CacheSceneItem;
    const engine::OperationHandle& operation = record->AsyncHandle;
    // An invalid handle counts as success here, whereas in LoadSceneCompleteHandle it counts as
    // failure.
    const bool success = !operation.IsValid() || operation.Status() == engine::OperationStatus::Succeeded;
    if (success) {
        scenePathReference.erase(record->AssetPath);
    } else {
        // The scene is still loaded: a later unload tries again, and loads are answered as for a loaded
        // scene.
        item->UnLoading = false;
    }
    CallPending(*item, success);
}

// Completions come before progress, so a load handled in this step gets no further progress call:
// its handler has already cleared Loading and ProgressFunc.
void SceneManager::OnLateStep() {
    // Records queued while draining are handled in the same pass.
    while (!asyncOpHandleList.empty()) {
        // Leaves the queue before its handler runs, so an exception cannot leave a record there
        // that has already gone back to the pool.
        AsyncSceneOpHandle* record = asyncOpHandleList.front();
        asyncOpHandleList.pop_front();
        // Back to the pool also when a callback throws out of the step.
        const std::unique_ptr<AsyncSceneOpHandle, void (*)(AsyncSceneOpHandle*)> owned(
            record, [](AsyncSceneOpHandle* r) { QVFramework::ReferencePool::Release(r); });
        if (record->CacheSceneItem && record->HandleFunction) record->HandleFunction(record);
    }
    const double now = engine::Time::UnscaledTime();
    // With the last report at 10.000, a step at 10.016 reports nothing and one at 10.033 does.
    if (!scenePathReference.empty() && now - lastUpdateTime > updateInternal) {
        // A progress callback may load or unload scenes: inserting keeps map iterators valid, and
        // entries are erased only by the completion handlers, which LoadScene and UnloadScene
        // merely queue.
        for (const auto& [path, item] : scenePathReference)
            if (item->Loading && item->ProgressFunc && item->AsyncLoadOp.IsValid())
                item->ProgressFunc(item->AsyncLoadOp.PercentComplete());
        lastUpdateTime = now;
    }
}

}  // namespace QV::AssetsTools
