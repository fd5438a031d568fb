/*
 * Loads and releases assets, node instances and scenes for callers that hold integer ids. Each of
 * the three kinds has its own handle map and id counter; a request stores its engine handle there,
 * and a completion queues the id with its callback. Update then drains the queues in a fixed
 * order: catalog callback, assets, instances, scenes, scene progress. A queued id that is no
 * longer mapped is skipped, which is how a release cancels a callback. Init has to come first,
 * because it registers the providers and installs the catalog that keys are looked up in.
 */
#include "assets/addressables/AddressablesManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "assets/addressables/NRAssetBundleProvider.h"
#include "assets/addressables/NRBundledAssetProvider.h"
#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "assets/detail/AssetPath.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/BundleProvider.h"
#include "engine/content/Application.h"
#include "engine/core/ExceptionText.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {

constexpr int kAndroidPlatform = 11;

template <typename Map>
void Register(Map& map, int64_t& counter, engine::OperationHandle handle, int64_t& id) {
    // The id is written before the insert, so if the insert throws, the caller's catch block
    // already knows which entry to erase. The counter moves last: at 7 this handle gets id 7 and
    // the next one gets 8.
    id = counter;
    map.emplace_hint(map.end(), id, std::move(handle));  // ids only grow
    ++counter;
}

const std::string& RequirePath(const std::optional<std::string>& path) {
    // Only an absent path throws; an empty string passes. The load functions call this inside
    // their try blocks, so a missing path ends as a logged error and a failure result.
    if (!path) throw std::invalid_argument("Value cannot be null. (Parameter 'path')");
    return *path;
}

// The sprite type is loaded as a sprite; any other (or none) as a plain engine object.
bool IsSprite(const engine::Type* type) {
    // Looked up once and compared by address, so null or any other type object counts as not a
    // sprite.
    static const engine::Type* const sprite = engine::EngineTypes::Sprite();
    return type == sprite;
}

const engine::Type* RequestedType(bool sprite) {
    return sprite ? engine::EngineTypes::Sprite() : engine::EngineTypes::Object();
}

engine::InstantiationParameters Placement(const engine::Node* parent, bool inWorldSpace,
                                          const std::optional<std::pair<glm::vec3, glm::quat>>& at) {
    const engine::Ref<engine::Node> parentRef(const_cast<engine::Node*>(parent));
    // A given position decides the form of the parameters, and inWorldSpace is then ignored.
    return at ? engine::InstantiationParameters::At(at->first, at->second, parentRef)
              : engine::InstantiationParameters::Under(parentRef, inWorldSpace);
}

}  // namespace

void AddressablesManager::Init(std::function<void()> callback) {
    // The providers are registered before initialisation and before the catalog is installed,
    // since catalog entries refer to providers by name.
    engine::Addressables::AddResourceProvider(std::make_shared<engine::BundleProvider>());
    engine::Addressables::AddResourceProvider(std::make_shared<NRAssetBundleProvider>());
    engine::Addressables::AddResourceProvider(std::make_shared<NRBundledAssetProvider>());
    const engine::OperationHandle init = engine::Addressables::InitializeAsync();
    // Whatever the initialisation's status, the catalog is installed next.
    init.OnCompleted([callback = std::move(callback)](const engine::OperationHandle& done) mutable {
        if (done.IsValid()) done.Release();
        UpdateCatalog(std::move(callback));
    });
}

bool AddressablesManager::CreateStream(const std::string& path, std::string& bytes, std::string& reason) {
    if (engine::Application::Platform() == kAndroidPlatform &&
        path.starts_with(engine::Application::StreamingAssetsPath())) {
        // The packaged streaming assets are inside the package there; this client has no such package reader.
        QVLog::Info("current use android streaming assets file stream");
    }
    // Binary mode keeps the platform from translating line endings, which would alter the
    // catalog's bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot open the file";
        return false;
    }
    return Asset::CustomCatalogSerializer::ReadCatalogBytes(in, bytes, &reason);
}

// Reads and installs the catalog within this call; only the callback waits for the next Update. It
// fires after a failed read too, so it means "finished", not "installed".
void AddressablesManager::UpdateCatalog(std::function<void()> callback) {
    // Resolved anew on each call, so a restart after a download can get the downloaded catalog
    // where start-up got the packaged one.
    const std::string path = FrameHooks::HotUpdateLoadPath(std::string(CatalogBinaryLocation));
    // StartupCatalogTest searches the log for this text followed by the path, so the wording is
    // relied upon.
    engine::Log::Info("Update Catalog文件:" + path);

    // Read first, swap after: a catalog that cannot be read leaves the locators that work.
    const auto started = std::chrono::steady_clock::now();
    std::string bytes;
    std::string reason;
    std::shared_ptr<engine::ResourceLocationMap> map;
    if (path.empty()) {
        reason = "no catalog path";
    } else if (CreateStream(path, bytes, reason)) {
        Asset::BinaryReader reader(bytes);
        // Data that cannot be parsed yields a null map with the reason filled in, and so takes the
        // same error branch as a file that cannot be opened.
        map = Asset::CustomCatalogSerializer::CustomDeserializeStream(reader, &reason);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    engine::Log::Info("Read file used time " + std::to_string(elapsed.count()) + " ms");

    if (map) {
        // Clearing first makes the new catalog replace the old one instead of being searched
        // beside it. It happens only once a complete map is in hand.
        engine::Addressables::ClearResourceLocators();
        engine::Addressables::AddResourceLocator(std::move(map));
    } else {
        QVLog::Error("[AddressablesManager] Update Catalog failed: " + path + ", " + reason);
    }
    // There is a single slot: a second call before the next Update replaces the callback that is
    // still waiting.
    catalogCallback = std::move(callback);
}

std::string AddressablesManager::GetAssetPath(const std::optional<std::string>& path) {
    detail::AssetPathBuffer buffer;
    return std::string(buffer.Normalise(RequirePath(path)));
}

// Starts a load and, if it has succeeded by the time the call returns, records it under the
// caller's own spelling of the path. The engine gets the normalised key, so two spellings of one
// asset have separate entries here. The iterator is the caller's earlier lookup in the same map,
// either an entry to overwrite or end().
engine::OperationHandle AddressablesManager::LoadAndRemember(const std::string& path, bool sprite, bool& done,
                                                             JoinedLoads& joined, JoinedLoads::iterator it) {
    // Read before the load starts, so if the locators change during it, the entry carries the
    // older version and does not pass for a current one.
    const uint64_t locators = engine::Addressables::LocatorsVersion();
    detail::AssetPathBuffer buffer;
    engine::OperationHandle handle =
        engine::Addressables::LoadAssetAsyncByText(buffer.Normalise(path), RequestedType(sprite));
    done = handle.IsDone();
    // Only what succeeded: that is a load the system shares while it lives, never a one-off failure.
    if (handle.Status() != engine::OperationStatus::Succeeded) return handle;
    if (it != joined.end()) {
        // Compared before the assignment below overwrites the old handle. A handle seen before
        // already has its OnDestroyed listener and must not get a second one.
        const bool same = it->second.handle == handle;
        it->second = {handle, locators};
        if (same) return handle;  // already watched
    } else {
        joined.emplace(path, JoinedLoad{handle, locators});
    }
    handle.OnDestroyed([path, sprite](const engine::OperationHandle& gone) {
        JoinedLoads& loads = Joined(sprite);
        const auto entry = loads.find(path);
        // The entry may hold a newer load by now. If handle A was replaced by B under this path,
        // the end of A finds B here and must leave it alone.
        if (entry != loads.end() && entry->second.handle == gone) loads.erase(entry);
    });
    return handle;
}

LoadedAsset AddressablesManager::LoadAssetSync(const std::optional<std::string>& path,
                                               const engine::Type* type) {
    int64_t id = InvalidHandleId;
    try {
        bool done = false;
        engine::OperationHandle handle = JoinLoad(RequirePath(path), IsSprite(type), done);
        // Registering comes before the wait, so the id exists whatever the load's outcome is.
        RegisterAsset(handle, id);
        handle.WaitForCompletion();
        // The id stays mapped when the load failed: the script releases it.
        return {id, handle.Result().AsObject()};
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        // The id is still InvalidHandleId when the throw came before registration, and then there
        // is no map entry to remove.
        if (id != InvalidHandleId) assetHandleMap.Remove(id);
        return {InvalidHandleId, {}};
    }
}

// The callback normally runs from Update, not inside this call, so the caller has the id before
// the asset arrives. The exception is a thrown error, where it is called at once with null.
int64_t AddressablesManager::LoadAssetAsync(const std::optional<std::string>& path, AssetCallback callback,
                                            const engine::Type* type) {
    int64_t id = InvalidHandleId;
    try {
        bool done = false;
        const engine::OperationHandle& handle =
            RegisterAsset(JoinLoad(RequirePath(path), IsSprite(type), done), id);
        // While Update is delivering, isUpdating sends the completion to the pending queue, which
        // the same Update empties next; at other times it waits in the normal queue for the next
        // Update.
        if (done) {
            // What OnCompleted would do at once, without wrapping the callback.
            (isUpdating ? pendingAssetLoadedCallbacks : assetLoadedCallbacks)
                .emplace_back(id, std::move(callback));
            return id;
        }
        // The callback is copied into the lambda rather than moved, because the catch block below
        // still needs it if OnCompleted throws.
        handle.OnCompleted([id, callback](const engine::OperationHandle&) {
            if (!assetHandleMap.Contains(id)) return;  // released meanwhile
            (isUpdating ? pendingAssetLoadedCallbacks : assetLoadedCallbacks).emplace_back(id, callback);
        });
        return id;
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (id != InvalidHandleId) assetHandleMap.Remove(id);
        if (callback) callback(nullptr);
        return id;
    }
}

void AddressablesManager::ReleaseAsset(int64_t id) {
    // Removing the id first makes a second release of it a no-op.
    const std::optional<engine::OperationHandle> handle = assetHandleMap.Remove(id);
    if (!handle) return;
    // A released id is never delivered: its completion, when queued last (a load released at once), goes
    // now rather than in the next Update. Update walks its own copies of the queues, never these.
    for (Queue* queue : {&pendingAssetLoadedCallbacks, &assetLoadedCallbacks})
        if (!queue->empty() && queue->back().first == id) {
            queue->pop_back();
            break;
        }
    handle->Release();
}

void AddressablesManager::ReleaseAsset(engine::Object* asset) {
    engine::Addressables::Release(asset);
}

void AddressablesManager::ReleaseAllAssets() {
    // TakeAll empties the map before the first release, so the handles are walked outside the map
    // that other calls use.
    for (const auto& [id, handle] : assetHandleMap.TakeAll())
        if (handle.IsValid()) handle.Release();
    assetLoadedCallbacks.clear();
    pendingAssetLoadedCallbacks.clear();
    // Ids start again at 0, so the queues have to be emptied as well: a leftover entry for id 0
    // would be delivered for the next load.
    curAssetHandleId = 0;
}

// Shared body of the asynchronous overloads. Failure by exception calls back at once with null;
// otherwise the callback waits in a queue for Update.
int64_t AddressablesManager::InstantiateWith(const std::optional<std::string>& path,
                                             const engine::Node* parent, bool inWorldSpace,
                                             const std::optional<std::pair<glm::vec3, glm::quat>>& at,
                                             GameObjectCallback callback) {
    int64_t id = InvalidHandleId;
    try {
        const std::string key = GetAssetPath(path);
        engine::OperationHandle handle =
            engine::Addressables::InstantiateAsync(key, Placement(parent, inWorldSpace, at), true);
        // The map gets its copy of the handle before OnCompleted is attached, so the id is set
        // when the lambda captures it.
        Register(gameObjectHandleMap, curGameObjectHandleId, handle, id);
        handle.OnCompleted([id, callback](const engine::OperationHandle&) {
            // Queued even if the id has been released since; Update looks the id up again and
            // drops the entry then.
            gameObjectLoadCallbacks.emplace_back(id, callback);
        });
        return id;
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (id != InvalidHandleId) gameObjectHandleMap.erase(id);
        if (callback) callback(nullptr);
        return id;
    }
}

int64_t AddressablesManager::InstantiateAsync(const std::optional<std::string>& path,
                                              GameObjectCallback callback) {
    return InstantiateWith(path, nullptr, false, std::nullopt, std::move(callback));
}

int64_t AddressablesManager::InstantiateAsync(const std::optional<std::string>& path, engine::Node* parent,
                                              bool instantiateInWorldSpace, GameObjectCallback callback) {
    return InstantiateWith(path, parent, instantiateInWorldSpace, std::nullopt, std::move(callback));
}

int64_t AddressablesManager::InstantiateAsync(const std::optional<std::string>& path, glm::vec3 position,
                                              glm::quat rotation, engine::Node* parent,
                                              GameObjectCallback callback) {
    // The false has no effect here, because Placement ignores it once a position is given.
    return InstantiateWith(path, parent, false, std::make_pair(position, rotation), std::move(callback));
}

LoadedGameObject AddressablesManager::InstantiateSyncWith(
    const std::optional<std::string>& path, const engine::Node* parent, bool inWorldSpace,
    const std::optional<std::pair<glm::vec3, glm::quat>>& at) {
    int64_t id = InvalidHandleId;
    try {
        const std::string key = GetAssetPath(path);
        engine::OperationHandle handle =
            engine::Addressables::InstantiateAsync(key, Placement(parent, inWorldSpace, at), true);
        Register(gameObjectHandleMap, curGameObjectHandleId, handle, id);
        // Blocks until the instance is there, so nothing is queued and Update takes no part in the
        // synchronous calls.
        handle.WaitForCompletion();
        return {id, engine::Ref<engine::Node>(handle.Result().Get<engine::Node>())};
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (id != InvalidHandleId) gameObjectHandleMap.erase(id);
        return {InvalidHandleId, {}};
    }
}

LoadedGameObject AddressablesManager::InstantiateSync(const std::optional<std::string>& path) {
    return InstantiateSyncWith(path, nullptr, false, std::nullopt);
}

LoadedGameObject AddressablesManager::InstantiateSync(const std::optional<std::string>& path,
                                                      engine::Node* parent, bool instantiateInWorldSpace) {
    return InstantiateSyncWith(path, parent, instantiateInWorldSpace, std::nullopt);
}

LoadedGameObject AddressablesManager::InstantiateSync(const std::optional<std::string>& path,
                                                      glm::vec3 position, glm::quat rotation,
                                                      engine::Node* parent) {
    return InstantiateSyncWith(path, parent, false, std::make_pair(position, rotation));
}

void AddressablesManager::ReleaseGameObject(engine::Node* instance) {
    for (auto it = gameObjectHandleMap.begin(); it != gameObjectHandleMap.end(); ++it) {
        // The null test keeps a null argument from matching a handle that has no instance to show.
        // The search is linear, since the map is ordered by id and not by node.
        if (instance != nullptr && it->second.Result().Get<engine::Node>() == instance) {
            gameObjectHandleMap.erase(it);
            break;
        }
    }
    // Runs whether or not an entry was found, so instances without an id here are handed to the
    // engine too. The erased handle is not released separately.
    engine::Addressables::ReleaseInstance(instance);
}

void AddressablesManager::ReleaseGameObject(int64_t id) {
    auto it = gameObjectHandleMap.find(id);
    if (it == gameObjectHandleMap.end()) return;
    // Moved out and erased before the release, so code that runs during the release no longer
    // finds this id.
    const engine::OperationHandle handle = std::move(it->second);
    gameObjectHandleMap.erase(it);
    handle.Release();
}

void AddressablesManager::ReleaseAllGameObjects() {
    std::map<int64_t, engine::OperationHandle> handles;
    // The loop walks a local map, so a release that leads back into this class cannot invalidate
    // the iteration.
    handles.swap(gameObjectHandleMap);
    for (const auto& [id, handle] : handles) handle.Release();
    gameObjectLoadCallbacks.clear();
    curGameObjectHandleId = 0;
}

int64_t AddressablesManager::LoadSceneSingle(const std::optional<std::string>& path, SceneCallback completed,
                                             ProgressCallback progress, bool activateOnLoad, int priority) {
    return LoadSceneAsync(path, std::move(completed), std::move(progress), engine::LoadMode::Single,
                          activateOnLoad, priority);
}

int64_t AddressablesManager::LoadSceneAdditive(const std::optional<std::string>& path,
                                               SceneCallback completed, ProgressCallback progress,
                                               bool activateOnLoad, int priority) {
    return LoadSceneAsync(path, std::move(completed), std::move(progress), engine::LoadMode::Additive,
                          activateOnLoad, priority);
}

int64_t AddressablesManager::LoadSceneAsync(const std::optional<std::string>& path, SceneCallback completed,
                                            ProgressCallback progress, engine::LoadMode mode,
                                            bool activateOnLoad, int priority) {
    int64_t id = InvalidHandleId;
    try {
        const std::string key = GetAssetPath(path);
        engine::OperationHandle handle =
            engine::Addressables::LoadSceneAsync(key, mode, activateOnLoad, priority);
        Register(sceneHandleMap, curSceneHandleId, handle, id);
        // The listener is stored before OnCompleted is attached. If the load completes at once,
        // the lambda erases the listener; stored afterwards, it would stay behind.
        progressCallbacks[id] = std::move(progress);
        handle.OnCompleted([id, completed](const engine::OperationHandle&) {
            progressCallbacks.erase(id);
            sceneLoadedCallbacks.emplace_back(id, completed);
        });
        return id;
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (id != InvalidHandleId) {
            progressCallbacks.erase(id);
            sceneHandleMap.erase(id);
        }
        // A default SceneInstance stands for failure, the same value Update delivers for a load
        // that did not succeed.
        if (completed) completed(engine::SceneInstance());
        return id;
    }
}

void AddressablesManager::UnloadScene(const engine::OperationHandle& handle, ReleaseSceneCallback callback) {
    try {
        const engine::OperationHandle unload = engine::Addressables::UnloadSceneAsync(handle, true);
        // The outcome goes to the callback straight from the unload's completion, without passing
        // through the queues that Update drains.
        unload.OnCompleted([callback](const engine::OperationHandle& done) {
            if (callback) callback(done.Status() == engine::OperationStatus::Succeeded);
        });
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (callback) callback(false);
    }
}

void AddressablesManager::ReleaseScene(const engine::SceneInstance& scene, ReleaseSceneCallback callback) {
    for (auto it = sceneHandleMap.begin(); it != sceneHandleMap.end(); ++it) {
        const auto instance = it->second.Result().As<engine::SceneInstance>();
        if (instance && *instance == scene) {
            // The handle and the id are used before the erase makes the iterator invalid, and the
            // return follows because the loop cannot go on from it.
            const engine::OperationHandle handle = std::move(it->second);
            progressCallbacks.erase(it->first);
            sceneHandleMap.erase(it);
            UnloadScene(handle, std::move(callback));
            return;
        }
    }
    // Reached when no mapped handle holds this scene; it is then unloaded by its instance instead
    // of by a handle.
    try {
        const engine::OperationHandle unload = engine::Addressables::UnloadSceneAsync(scene, true);
        unload.OnCompleted([callback](const engine::OperationHandle& done) {
            if (callback) callback(done.Status() == engine::OperationStatus::Succeeded);
        });
    } catch (...) {
        QVLog::Error(engine::ExceptionText(std::current_exception()));
        if (callback) callback(false);
    }
}

void AddressablesManager::ReleaseScene(int64_t id, ReleaseSceneCallback callback) {
    progressCallbacks.erase(id);
    auto it = sceneHandleMap.find(id);
    // An unknown or already released id ends here without a call to the callback.
    if (it == sceneHandleMap.end()) return;
    const engine::OperationHandle handle = std::move(it->second);
    sceneHandleMap.erase(it);
    UnloadScene(handle, std::move(callback));
}

void AddressablesManager::ReleaseAllScenes() {
    std::map<int64_t, engine::OperationHandle> handles;
    handles.swap(sceneHandleMap);
    // UnloadScene catches what the engine throws, so one scene that fails to unload does not keep
    // the rest from being unloaded.
    for (const auto& [id, handle] : handles) UnloadScene(handle, nullptr);
    sceneLoadedCallbacks.clear();
    progressCallbacks.clear();
    curSceneHandleId = 0;
}

// Each of the three calls empties its own map and queues and restarts its counter. A waiting
// catalog callback is left in place.
void AddressablesManager::Release() {
    ReleaseAllGameObjects();
    ReleaseAllAssets();
    ReleaseAllScenes();
}

void AddressablesManager::DeliverAssets(Queue& queue) {
    for (auto& [id, callback] : queue) {
        const engine::OperationHandle* handle = assetHandleMap.Find(id);
        if (handle == nullptr || !callback) continue;
        // Fetched before the callback runs, because the callback may release this id and so
        // invalidate the pointer that Find returned.
        engine::Object* asset = handle->Result().AsObject().Get();
        try {
            callback(asset);
        } catch (...) {
            QVLog::Error("LoadAsset失败:" + engine::ExceptionText(std::current_exception()));
        }
    }
}

void AddressablesManager::Update() {
    if (catalogCallback) {
        // Cleared before the call: a throwing callback is not fired again.
        const std::function<void()> due = std::exchange(catalogCallback, nullptr);
        try {
            due();
        } catch (...) {
            QVLog::Error("[AddressablesManager] Update Catalog callback failed: " +
                         engine::ExceptionText(std::current_exception()));
        }
    }

    // A callback may start a load that completes at once: it goes to the pending queue, delivered below.
    isUpdating = true;
    Queue due;
    // The swap gives the loop a queue that nobody else appends to. If a callback for id 3 starts
    // load 4 and that is done at once, 4 goes to the pending queue and is delivered in this same
    // Update.
    due.swap(assetLoadedCallbacks);
    DeliverAssets(due);
    // Reset before the pending round, so loads that complete during that round wait for the next
    // Update. Otherwise callbacks that keep starting finished loads could append to the queue
    // being walked or never let it end. DeliverAssets catches the callbacks' exceptions, so a
    // throwing one does not leave the flag set.
    isUpdating = false;
    Queue pending;
    pending.swap(pendingAssetLoadedCallbacks);
    DeliverAssets(pending);
    // The delivered queue's room serves the next frame's completions.
    due.clear();
    // Swapped only into an empty queue: if the pending round added completions, the swap would
    // move them into the local queue and lose them.
    if (assetLoadedCallbacks.empty()) assetLoadedCallbacks.swap(due);

    // Instance completions that arrive during this step are held for the next Update.
    std::vector<std::pair<int64_t, GameObjectCallback>> instances;
    instances.swap(gameObjectLoadCallbacks);
    for (auto& [id, callback] : instances) {
        auto it = gameObjectHandleMap.find(id);
        if (it == gameObjectHandleMap.end() || !callback) continue;
        // Read before the callback, which may release this id and invalidate the iterator.
        engine::Node* instance = it->second.Result().Get<engine::Node>();
        try {
            callback(instance);
        } catch (...) {
            QVLog::Error("[AddressablesManager] InstantiateAsync callback failed: " +
                         engine::ExceptionText(std::current_exception()));
        }
    }

    std::vector<std::pair<int64_t, SceneCallback>> scenes;
    scenes.swap(sceneLoadedCallbacks);
    for (auto& [id, callback] : scenes) {
        auto it = sceneHandleMap.find(id);
        if (it == sceneHandleMap.end() || !callback) continue;
        // Stays at its default when the load failed, so the callback is called in either case and
        // tells failure by the value.
        engine::SceneInstance scene;
        if (it->second.Status() == engine::OperationStatus::Succeeded)
            if (auto instance = it->second.Result().As<engine::SceneInstance>()) scene = *instance;
        try {
            callback(scene);
        } catch (...) {
            QVLog::Error("[AddressablesManager] LoadScene callback failed: " +
                         engine::ExceptionText(std::current_exception()));
        }
    }

    // A listener may release scenes: walk a copy of the ids.
    std::vector<int64_t> listening;
    listening.reserve(progressCallbacks.size());
    for (const auto& [id, callback] : progressCallbacks) listening.push_back(id);
    for (int64_t id : listening) {
        auto listener = progressCallbacks.find(id);
        auto it = sceneHandleMap.find(id);
        // Looked up again for each id, because a listener called earlier in this loop may have
        // released this scene or removed its listener.
        if (listener == progressCallbacks.end() || !listener->second || it == sceneHandleMap.end()) continue;
        // A copy is called, since the listener may release its own scene, which erases the stored
        // function while it would still be running.
        const ProgressCallback callback = listener->second;
        try {
            callback(it->second.PercentComplete());
        } catch (...) {
            QVLog::Error("[AddressablesManager] scene progress callback failed: " +
                         engine::ExceptionText(std::current_exception()));
        }
    }
}

}  // namespace QV
