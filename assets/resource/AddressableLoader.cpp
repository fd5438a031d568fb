/*
 * Turns requests for assets and scenes into Addressables operations and feeds the results back
 * into the records that hold load state and listeners. The record's status picks the path: a
 * waiting record starts an operation and subscribes to it, while a loading one only gains a
 * listener. OnLoadAssetEnd and OnLoadSceneEnd subscribe to the operation's destruction, so that
 * the record leaves the manager with it, and then complete the record. Callbacks hold records and
 * manager weakly, so a running operation keeps neither alive.
 */
#include "assets/resource/AddressableLoader.h"

#include <string>

#include "assets/resource/ResourceManager.h"
#include "engine/addressables/Addressables.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

namespace {

using engine::OperationStatus;

// The destruction notice of a record's operation: removes and recycles the record, unless the record has
// moved on meanwhile (a notice subscribed by an earlier load of the same operation).
template <typename Record, typename Find, typename Remove>
void OnRecordOperationDestroyed(const std::weak_ptr<ResourceManager>& weakRm,
                                const std::weak_ptr<Record>& weak, const std::string& path, Find find,
                                Remove remove) {
    const std::shared_ptr<Record> record = weak.lock();
    const std::shared_ptr<ResourceManager> rm = weakRm.lock();
    // The manager must still hold this very record under the path: the record may carry another
    // path by now, or another record may have taken its place.
    if (!record || !rm || record->AssetPath() != path || (rm.get()->*find)(path) != record) return;
    (rm.get()->*remove)(path);
    // The local shared pointer keeps the record alive for this call after the manager has let go
    // of it.
    record->OnDestroy();
}

}  // namespace

// Sprites and text assets are requested by their own type, and any other type as a plain object.
engine::OperationHandle AddressableLoader::StartLoad(const AssetObject& record) {
    const engine::Type* type = record.AssetType();
    const engine::Type* requested = engine::EngineTypes::Object();
    if (type == engine::EngineTypes::Sprite())
        requested = engine::EngineTypes::Sprite();
    else if (type == engine::EngineTypes::TextAsset())
        requested = engine::EngineTypes::TextAsset();
    return engine::Addressables::LoadAssetAsync(engine::ResourceKey(record.AssetPath()), requested);
}

// Joins the record to a load under way. The listener is tracked before the completion is subscribed, so an
// operation that is done already completes the record, callback included, at once.
void AddressableLoader::Subscribe(const engine::OperationHandle& handle,
                                  const std::shared_ptr<AssetObject>& record) {
    std::weak_ptr<AssetObject> weak = record;
    handle.OnCompleted([weak, weakRm = m_RM->weak_from_this()](const engine::OperationHandle& done) {
        const std::shared_ptr<AssetObject> r = weak.lock();
        if (!r || weakRm.expired()) return;
        OnLoadAssetEnd(weakRm, done, r);
    });
}

void AddressableLoader::LoadAssetAsync(const std::shared_ptr<AssetObject>& record,
                                       AssetObject::Callback callback) {
    // Requested in every state, before the switch: the Complete case needs this handle to learn
    // whether the result is available at once.
    const engine::OperationHandle handle = StartLoad(*record);
    switch (record->LoadStatus()) {
        case EAssetLoadStatus::Wait:
        case EAssetLoadStatus::Error:
            // A failed record is tried again just like a new one. Loading is set before the
            // subscription, so a request made in the meantime joins this load instead of
            // subscribing again.
            record->MarkAsLoading();
            record->Track(std::move(callback));
            Subscribe(handle, record);
            break;
        case EAssetLoadStatus::Loading:
            // The subscription of the request that began the load completes the record; another
            // one here would complete it twice.
            record->Track(std::move(callback));
            break;
        case EAssetLoadStatus::Complete:
            if (handle.Status() == OperationStatus::Succeeded) {
                if (engine::Object* result = handle.Result().AsObject().Get()) {
                    record->LoadComplete(result, handle.Status(), callback);
                    break;
                }
                // The operation succeeded but holds no object: this caller gets null, and the
                // record is left as it was.
                engine::Log::Error("[AddressableLoader:LoadAssetAsync] load failed with path " +
                                   record->AssetPath());
                if (callback) callback(record->AssetPath(), nullptr);
                break;
            }
            // The new operation has not succeeded, or not yet, so the record goes back to Loading
            // and is completed through the subscription like a first load.
            record->MarkAsLoading();
            record->Track(std::move(callback));
            Subscribe(handle, record);
            break;
        case EAssetLoadStatus::Unloading:
            break;
    }
}

// The destruction notice is subscribed before the record is completed, because a callback run by
// LoadComplete may release the asset. The path is copied into the notice, as the record may serve
// another path when it fires.
void AddressableLoader::OnLoadAssetEnd(const std::weak_ptr<ResourceManager>& weakRm,
                                       const engine::OperationHandle& handle,
                                       const std::shared_ptr<AssetObject>& record) {
    // Notices may come after the loader and its manager are gone: they reach the manager by a weak handle.
    handle.OnDestroyed([weakRm, weak = std::weak_ptr<AssetObject>(record),
                        path = record->AssetPath()](const engine::OperationHandle&) {
        OnRecordOperationDestroyed(weakRm, weak, path, &ResourceManager::FindAsset,
                                   &ResourceManager::RemoveAsset);
    });
    record->LoadComplete(handle.Result().AsObject().Get(), handle.Status());
}

engine::Object* AddressableLoader::LoadAssetSync(const std::shared_ptr<AssetObject>& record) {
    const engine::OperationHandle handle = StartLoad(*record);
    handle.WaitForCompletion();
    if (handle.Status() != OperationStatus::Succeeded) {
        engine::Log::Error("[AddressableLoader:LoadAssetSync] LoadAssetSync failed with path " +
                           record->AssetPath());
        return nullptr;
    }
    // Only a record whose load had not begun is completed here; one in Loading already has the
    // subscription made by LoadAssetAsync.
    if (record->LoadStatus() == EAssetLoadStatus::Wait)
        OnLoadAssetEnd(m_RM->weak_from_this(), handle, record);
    return record->Asset();
}

// Releases by the asset rather than by a handle; a record without an asset releases nothing.
void AddressableLoader::UnloadAsset(const std::shared_ptr<AssetObject>& record) {
    if (engine::Object* asset = record->Asset()) engine::Addressables::Release(asset);
}

void AddressableLoader::LoadSceneAsync(const std::shared_ptr<SceneObject>& record,
                                       SceneObject::Completion completion, SceneObject::Progress progress,
                                       engine::LoadMode mode) {
    // Unlike with assets, an operation starts only in Wait, so joining a running or finished load
    // does not load the scene a second time.
    switch (record->LoadStatus()) {
        case EAssetLoadStatus::Wait: {
            const engine::OperationHandle handle =
                engine::Addressables::LoadSceneAsync(engine::ResourceKey(record->AssetPath()), mode, true,
                                                     engine::Addressables::kDefaultScenePriority);
            // The record receives the handle because StartUnload prefers to unload by it.
            // Listeners are tracked before the subscription, so an operation that is already done
            // still reaches them.
            record->MarkAsLoading(handle);
            record->Track(std::move(completion), std::move(progress));
            std::weak_ptr<SceneObject> weak = record;
            handle.OnCompleted([weak, weakRm = m_RM->weak_from_this()](const engine::OperationHandle& done) {
                const std::shared_ptr<SceneObject> r = weak.lock();
                if (!r || weakRm.expired()) return;
                OnLoadSceneEnd(weakRm, done, r);
            });
            break;
        }
        case EAssetLoadStatus::Loading:
            record->Track(std::move(completion), std::move(progress));
            break;
        case EAssetLoadStatus::Complete:
            record->Track(std::move(completion), std::move(progress));
            // Completing again with the stored instance answers the listener just tracked without
            // a new operation.
            record->LoadComplete(record->SceneInstance(), OperationStatus::Succeeded);
            break;
        case EAssetLoadStatus::Error:
        case EAssetLoadStatus::Unloading:
            break;
    }
}

void AddressableLoader::OnLoadSceneEnd(const std::weak_ptr<ResourceManager>& weakRm,
                                       const engine::OperationHandle& handle,
                                       const std::shared_ptr<SceneObject>& record) {
    handle.OnDestroyed([weakRm, weak = std::weak_ptr<SceneObject>(record),
                        path = record->AssetPath()](const engine::OperationHandle&) {
        OnRecordOperationDestroyed(weakRm, weak, path, &ResourceManager::FindScene,
                                   &ResourceManager::RemoveScene);
    });
    const auto scene = handle.Result().As<engine::SceneInstance>();
    // Without a scene in the result, as after a failed load, the record gets an empty instance
    // along with the status.
    record->LoadComplete(scene ? *scene : engine::SceneInstance(), handle.Status());
    // An unload asked for during the load runs now; after a failed load its listeners get that status.
    if (record->TakeUnloadPending()) {
        if (handle.Status() == OperationStatus::Succeeded)
            StartUnload(record);
        else
            record->OnUnload(handle.Status());
    }
}

void AddressableLoader::UnloadScene(const std::shared_ptr<SceneObject>& record,
                                    SceneObject::UnloadCompletion completion) {
    // Tracked before the status is looked at: during a load the completion waits with the record
    // until OnLoadSceneEnd takes up the pending unload.
    record->TrackUnload(std::move(completion));
    if (record->LoadStatus() == EAssetLoadStatus::Loading) {
        record->SetUnloadPending();  // the scene instance is still empty
        return;
    }
    StartUnload(record);
}

void AddressableLoader::StartUnload(const std::shared_ptr<SceneObject>& record) {
    if (!record->Unloadable()) return;
    // By the load's handle when it lives (the same scene instance), so the handle is released with it.
    const engine::OperationHandle unload =
        record->Handle().IsValid() ? engine::Addressables::UnloadSceneAsync(record->Handle(), true)
                                   : engine::Addressables::UnloadSceneAsync(record->SceneInstance(), true);
    std::weak_ptr<SceneObject> weak = record;
    unload.OnCompleted([weak](const engine::OperationHandle& done) {
        // Completions get the unload's status whether it succeeded or failed, as long as the
        // record still lives.
        if (const std::shared_ptr<SceneObject> r = weak.lock()) r->OnUnload(done.Status());
    });
}

}  // namespace QV
