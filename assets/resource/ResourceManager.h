#pragma once
// The facade's asset manager (QVFacade::ResMgr): loads assets and scenes by path or display id, one cache
// record per normalised path, merging requests for a path onto its record; reference counts are the
// addressable system's (each load adds one, each Unload drops one, the operation's destruction removes the
// record). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/resource/AssetObject.h"
#include "assets/resource/LoaderBase.h"
#include "assets/resource/SceneObject.h"
#include "engine/content/Scenes.h"
#include "frame/collections/StackAllocation.h"
#include "frame/facade/ManagerBase.h"
#include "frame/script/LuaCallCached.h"

namespace engine {
class Node;
class Type;
}  // namespace engine

namespace QV {

class ResourceManager : public SingleManager<ResourceManager>,
                        public std::enable_shared_from_this<ResourceManager> {
  public:
    static constexpr std::string_view kName = "ResourceManager";
    // The player-preference key of the bundle provider's missing-bundle report.
    static constexpr std::string_view BundleMissingKey = "BundleMissingKey";

    using AssetCallback = AssetObject::Callback;
    using TextCallback = std::function<void(const std::string& text)>;

    ResourceManager();
    ~ResourceManager() override;

    void Init() override;  // makes the loader
    void Update() override;
    // Logs the addressable operations still tracked, releases them all, forgets every record and the loader,
    // then clears the instance. Pending load-and-instantiate requests are left as they are.
    void Destroy() override;

    // Lower-cased; "assets/" in front unless it holds "assets/" somewhere.
    static std::string GetAssetPath(std::string_view path);

    // Empty path, null type or empty callback: nothing. A loaded asset calls back inside this call.
    void LoadAsync(std::string_view path, const engine::Type* type, AssetCallback callback);
    void LoadAsync(int assetId, const engine::Type* type, AssetCallback callback);
    // Null for an empty path, a null type or a failed load (logged).
    engine::Object* LoadSync(std::string_view path, const engine::Type* type);
    engine::Object* LoadSync(int assetId, const engine::Type* type);
    // Drops one reference of the path's asset; nothing for a path without a record.
    void Unload(std::string_view path);
    void Unload(int assetId);
    // By the path as given (already normalised): out of the cache, back to the recycler.
    void RemoveAsset(const std::string& path);
    void RemoveScene(const std::string& path);

    // Every request for the path made before the load completes gets the same single copy. The loaded
    // asset's reference is kept: nothing releases it.
    void LoadAsyncAndInstaniate(std::string_view path, AssetCallback callback);
    void LoadAsyncAndInstaniate(int assetId, AssetCallback callback);

    // A copy of the loaded asset (no parent), or null (logged).
    engine::Node* GetInstanceObj(std::string_view path);
    engine::Node* GetInstanceObj(int assetId);
    // A copy under parent, or null (warned).
    engine::Node* GetInstanceObj(std::string_view path, engine::Node* parent);
    // The loaded asset itself; null while it loads; null (logged) without a record.
    engine::Object* GetObject(std::string_view path);

    void LoadSceneByPath(std::string_view path, SceneObject::Completion completion,
                         SceneObject::Progress progress, engine::LoadMode mode);
    void LoadSceneByAssetID(int assetId, SceneObject::Completion completion, SceneObject::Progress progress,
                            engine::LoadMode mode);
    // One unload however often asked; every completion gets its status. A path without a record: nothing.
    void UnloadSceneByAssetPath(std::string_view path, SceneObject::UnloadCompletion completion);
    void UnloadSceneByAssetID(int assetId, SceneObject::UnloadCompletion completion);

    // The last path component without its extension.
    static std::string GetAssetName(std::string_view path);
    std::string GetAssetName(int assetId) const;

    // A routine on AppMain that GETs the URL (a local file path as a file URI) and hands the body over; a
    // failure is logged and never calls back.
    void LoadText(const std::string& url, TextCallback callback);

    // The absolute URI form: URLs as they are, local paths as file URIs.
    static std::string ToAbsoluteUri(const std::string& urlOrPath);

    // What the cache holds, by normalised path; null when nothing.
    std::shared_ptr<AssetObject> FindAsset(const std::string& path) const;
    std::shared_ptr<SceneObject> FindScene(const std::string& path) const;
    size_t AssetCount() const { return assets.size(); }
    size_t SceneCount() const { return scenes.size(); }
    size_t PendingInstantiateCount() const { return luaCallCache.size(); }

    // The type of object templates, in which LoadAsyncAndInstaniate loads.
    static const engine::Type* GameObjectType();

  private:
    std::string PathOf(int assetId) const;
    void LoadAsyncInternal(const std::string& path, const engine::Type* type, AssetCallback callback);
    std::shared_ptr<AssetObject> FindOrMakeAsset(const std::string& path, const engine::Type* type);
    void LoadAsyncComplete(const std::string& path, engine::Object* asset);

    std::unordered_map<std::string, std::shared_ptr<AssetObject>> assets;
    std::unordered_map<std::string, std::shared_ptr<SceneObject>> scenes;
    std::unique_ptr<LoaderBase> loader;
    StackAllocation allocator{2, 500};
    std::unordered_map<std::string, std::unique_ptr<LuaCallCached>> luaCallCache;
    AssetCallback completeCall;
    int serial_;  // for the facade's call records
};

}  // namespace QV
