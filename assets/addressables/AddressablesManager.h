#pragma once
// The static front door to the addressable asset system. At start-up it registers the client's bundle
// providers and installs the binary content catalog; for the scripts it registers every asset load,
// instance and scene load under a 64-bit id (three independent id spaces counting from 0) and delivers
// completions in the next Update, which AddressablesUpdate calls once per frame. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/addressables/detail/HandleTable.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"
#include "engine/core/Asset.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {
class Type;
}

namespace QV {

struct LoadedAsset {
    int64_t handleId = -1;
    engine::Ref<engine::Object> resource;
};
QV_DESCRIBE(LoadedAsset, handleId, resource)

struct LoadedGameObject {
    int64_t handleId = -1;
    engine::Ref<engine::Node> resource;
};
QV_DESCRIBE(LoadedGameObject, handleId, resource)

// Declared and bound; no operation returns it.
struct LoadedSprite {
    int64_t handleId = -1;
    engine::Ref<engine::Asset> resource;
};
QV_DESCRIBE(LoadedSprite, handleId, resource)

class AddressablesManager {
  public:
    AddressablesManager() = delete;

    using AssetCallback = std::function<void(engine::Object*)>;
    using GameObjectCallback = std::function<void(engine::Node*)>;
    using SceneCallback = std::function<void(const engine::SceneInstance&)>;
    using ProgressCallback = std::function<void(float)>;
    using ReleaseSceneCallback = std::function<void(bool)>;

    static constexpr int64_t InvalidHandleId = -1;
    static constexpr std::string_view CatalogBinaryLocation = "assetbundles/customCatalog.bytes";
    static constexpr std::string_view CatalogLocation = "assetbundles/catalog_server.json";

    // Adds the providers (the standard bundle provider, NRAssetBundleProvider, NRBundledAssetProvider; again
    // on every call), initialises the system and then runs UpdateCatalog(callback).
    static void Init(std::function<void()> callback);
    // Reads the catalog and, when it reads, makes it the only locator; a catalog that cannot be read is
    // logged and the locators stay. Either way the callback fires at the start of the next Update,
    // replacing one not yet fired.
    static void UpdateCatalog(std::function<void()> callback);
    // Delivers, in order: the catalog callback, asset completions (also those arriving meanwhile),
    // instances (those completing meanwhile wait for the next Update), scenes, scene progress. Every
    // callback is guarded: a throw is logged and delivery goes on.
    static void Update();

    // Lower-cased, with "assets/" in front unless it holds "assets/" already. Throws std::invalid_argument
    // for no path.
    static std::string GetAssetPath(const std::optional<std::string>& path);

    // A null type (or any but the sprite type) loads a plain engine object.
    static LoadedAsset LoadAssetSync(const std::optional<std::string>& path, const engine::Type* type);
    // The callback gets the asset (null when the load failed) in a later Update, unless the id is released
    // first. A request that fails at once is logged, answered with null at once, and gives -1.
    static int64_t LoadAssetAsync(const std::optional<std::string>& path, AssetCallback callback,
                                  const engine::Type* type);
    static void ReleaseAsset(int64_t id);
    // One reference of that asset; no id is unmapped.
    static void ReleaseAsset(engine::Object* asset);
    static void ReleaseAllAssets();

    static int64_t InstantiateAsync(const std::optional<std::string>& path, GameObjectCallback callback);
    static int64_t InstantiateAsync(const std::optional<std::string>& path, engine::Node* parent,
                                    bool instantiateInWorldSpace, GameObjectCallback callback);
    static int64_t InstantiateAsync(const std::optional<std::string>& path, glm::vec3 position,
                                    glm::quat rotation, engine::Node* parent, GameObjectCallback callback);
    static LoadedGameObject InstantiateSync(const std::optional<std::string>& path);
    static LoadedGameObject InstantiateSync(const std::optional<std::string>& path, engine::Node* parent,
                                            bool instantiateInWorldSpace);
    static LoadedGameObject InstantiateSync(const std::optional<std::string>& path, glm::vec3 position,
                                            glm::quat rotation, engine::Node* parent);
    // Unmaps the first id of that instance, then always releases it as an addressable instance.
    static void ReleaseGameObject(engine::Node* instance);
    static void ReleaseGameObject(int64_t id);
    static void ReleaseAllGameObjects();

    static int64_t LoadSceneSingle(const std::optional<std::string>& path, SceneCallback completed,
                                   ProgressCallback progress, bool activateOnLoad, int priority);
    static int64_t LoadSceneAdditive(const std::optional<std::string>& path, SceneCallback completed,
                                     ProgressCallback progress, bool activateOnLoad, int priority);
    // The callback gets whether the unload succeeded, when it has run. An unknown id: nothing, no callback.
    static void ReleaseScene(const engine::SceneInstance& scene, ReleaseSceneCallback callback);
    static void ReleaseScene(int64_t id, ReleaseSceneCallback callback);
    static void ReleaseAllScenes();

    // ReleaseAllGameObjects, ReleaseAllAssets, ReleaseAllScenes.
    static void Release();

    // For tests and the tracked-operations log: the live ids of each space.
    static size_t AssetHandleCount() { return assetHandleMap.Size(); }
    static size_t GameObjectHandleCount() { return gameObjectHandleMap.size(); }
    static size_t SceneHandleCount() { return sceneHandleMap.size(); }

  private:
    using Queue = std::vector<std::pair<int64_t, AssetCallback>>;

    // Succeeded loads by the script's path as given, one map per requested type (objects, sprites), so that
    // loading what is loaded already (the scripts' most frequent call) skips the path rule and the
    // locators. An entry holds while its operation lives (it is dropped when the operation is destroyed)
    // and the locators are those it was located with: then the system would answer the same operation.
    struct JoinedLoad {
        engine::OperationHandle handle;
        uint64_t locatorsVersion = 0;
    };
    using JoinedLoads = std::unordered_map<std::string, JoinedLoad>;
    // JoinLoad's answer when no live entry is: the system's, remembered when it succeeded. it: the path's
    // entry (stale), or the end.
    static engine::OperationHandle LoadAndRemember(const std::string& path, bool sprite, bool& done,
                                                   JoinedLoads& joined, JoinedLoads::iterator it);
    static JoinedLoads& Joined(bool sprite) {
        // Never destroyed: operations may be released, and their entries dropped, in other statics' teardown.
        static auto* const loads = new JoinedLoads[2];
        return loads[sprite ? 1 : 0];
    }

    // Maps the handle under the next asset id; the reference is valid until the asset map changes.
    static const engine::OperationHandle& RegisterAsset(engine::OperationHandle handle, int64_t& id) {
        id = curAssetHandleId++;
        return assetHandleMap.Add(id, std::move(handle));
    }
    // The operation a load of the script's path joins (as a sprite, or as a plain engine object), with one
    // reference for the caller: what the addressable system answers for the normalised path. done: whether
    // it has completed.
    static engine::OperationHandle JoinLoad(const std::string& path, bool sprite, bool& done) {
        JoinedLoads& joined = Joined(sprite);
        const auto it = joined.find(path);
        if (it != joined.end() && it->second.locatorsVersion == engine::Addressables::LocatorsVersion()) {
            done = true;
            return it->second.handle.Acquire();
        }
        return LoadAndRemember(path, sprite, done, joined, it);
    }

    static int64_t LoadSceneAsync(const std::optional<std::string>& path, SceneCallback completed,
                                  ProgressCallback progress, engine::LoadMode mode, bool activateOnLoad,
                                  int priority);
    static int64_t InstantiateWith(const std::optional<std::string>& path, const engine::Node* parent,
                                   bool inWorldSpace,
                                   const std::optional<std::pair<glm::vec3, glm::quat>>& at,
                                   GameObjectCallback callback);
    static LoadedGameObject InstantiateSyncWith(const std::optional<std::string>& path,
                                                const engine::Node* parent, bool inWorldSpace,
                                                const std::optional<std::pair<glm::vec3, glm::quat>>& at);
    static void UnloadScene(const engine::OperationHandle& handle, ReleaseSceneCallback callback);
    static void DeliverAssets(Queue& queue);
    // The file's bytes; Android's packaged streaming assets are read through the package there.
    static bool CreateStream(const std::string& path, std::string& bytes, std::string& reason);

    static inline int64_t curAssetHandleId = 0;
    // Flat: a load and release of a loaded asset, the scripts' most frequent pair, allocates nothing.
    static inline detail::HandleTable<engine::OperationHandle> assetHandleMap;
    static inline Queue assetLoadedCallbacks;
    static inline Queue pendingAssetLoadedCallbacks;
    static inline bool isUpdating = false;

    static inline int64_t curGameObjectHandleId = 0;
    static inline std::map<int64_t, engine::OperationHandle> gameObjectHandleMap;
    static inline std::vector<std::pair<int64_t, GameObjectCallback>> gameObjectLoadCallbacks;

    static inline int64_t curSceneHandleId = 0;
    static inline std::map<int64_t, engine::OperationHandle> sceneHandleMap;
    static inline std::vector<std::pair<int64_t, SceneCallback>> sceneLoadedCallbacks;
    static inline std::map<int64_t, ProgressCallback> progressCallbacks;

    static inline std::function<void()> catalogCallback;
};

}  // namespace QV
