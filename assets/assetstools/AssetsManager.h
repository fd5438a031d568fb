#pragma once
// The asset tools library's asset manager: loads, sprites and instances from the addressable system by
// address. Each asynchronous request has a 64-bit handle id (from 0, never reused) that can be cancelled or
// completed at once; results are delivered in the manager's late step, grouped by result type (types in the
// order their first result arrived, within a type the latest first). Beside them: awaitable, fire-and-forget
// and synchronous forms, its own start-up (addressable system, download roots, catalogs) and the browser
// build's catalog path. Main thread only; the statics outlive any manager instance.
//
// The records behind requests and results are pooled through QVFramework::ReferencePool; how the late step
// delivers its results is in detail/ResultDelivery.h.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/addressables/detail/HandleTable.h"
#include "assets/assetstools/detail/ResultDelivery.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/OperationAwaiter.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/core/TypeRegistry.h"
#include "frame/foundation/IReference.h"
#include "frame/foundation/NativeCoreMonoSingleton.h"
#include "frame/foundation/ReferencePool.h"

namespace QV::Asset {

// The addressable type a load of T asks for.
template <typename T>
const engine::Type* AddressableTypeOf() {
    if constexpr (std::is_same_v<T, engine::Node>)
        return engine::EngineTypes::Node();
    else if constexpr (std::is_same_v<T, engine::Template>)
        return engine::EngineTypes::Template();
    else if constexpr (std::is_same_v<T, engine::Asset>)
        return engine::EngineTypes::Asset();
    else
        return engine::EngineTypes::Object();
}

class AssetsManager : public QV::NativeCore::MonoSingleton::MonoSingleton<AssetsManager> {
  public:
    static constexpr std::string_view CatalogLocation = "catalog.json";
    static constexpr std::string_view CatalogBinaryLocation = "customCatalog.bytes";
    static constexpr int64_t InvalidHandleId = detail::kInvalidHandleId;

    template <typename T>
    using Complete = std::function<void(T*)>;

    // One request's addressable operation, until the request ends; its result record is part of it (see
    // detail/ResultDelivery.h).
    using IAsyncLoadCache = detail::IAsyncLoadCache;
    template <typename T>
    using AsyncLoadHandleCache = detail::AsyncLoadHandleCache<T>;

    // A completed request's result, queued until the late step delivers it (see detail/ResultDelivery.h).
    template <typename T>
    using AsyncObjectResultHandle = detail::AsyncObjectResultHandle<T>;

    AssetsManager() = default;
    ~AssetsManager() override;

    static bool UseAssetBundle() { return InternalUseAssetBundle; }
    static inline bool InternalUseAssetBundle = true;

    // Handle-based requests: the handle id, or -1 when the request failed before an id was given. A request
    // that fails to start is logged and answered with null at once. The result comes in the first late step
    // after the operation completed, unless the id was cancelled or completed first.
    static int64_t LoadAssetAsync(const std::string& path, Complete<engine::Object> complete);
    template <typename T>
    static int64_t LoadAssetAsync(const std::string& path, std::type_identity_t<Complete<T>> complete) {
        return StartRequest<T>(path, std::move(complete), [&path] {
            return engine::Addressables::LoadAssetAsync(path, AddressableTypeOf<T>());
        });
    }
    static int64_t InstantiateAsync(const std::string& path, Complete<engine::Node> complete);
    static int64_t InstantiateAsyncWithParent(const std::string& path, engine::Node* parent, bool worldStay,
                                              Complete<engine::Node> complete);
    static int64_t InstantiateAsyncWithParams(const std::string& path, glm::vec3 position, glm::quat rotation,
                                              engine::Node* parent, Complete<engine::Node> complete);
    // Answered inside the operation's completion, not in the late step; CompleteAsyncLoad does not know it.
    static int64_t LoadSpriteAsync(const std::string& path, Complete<engine::Asset> complete);

    // A pending id is forgotten: its result is released when it arrives. Any other id: the warning "Try to
    // cancel a non exist handle {0}".
    static void CancelLoad(int64_t handleId);
    // The result of a pending request at once (waiting for it); no callback follows for the id. Null for a
    // sprite request, a delivered, cancelled or unknown id.
    static engine::Object* CompleteAsyncLoad(int64_t handleId);
    static int64_t AddLoadingHandle();
    static void RemoveLoadingHandle(int64_t handleId);
    static void RemoveAsyncHandler(int64_t handleId);
    // The request's subscription (see AsyncLoadHandleCache::CompleteAction). handleId: the newest id.
    template <typename T>
    static detail::Subscription CacheAsyncHandler(int64_t handleId, const engine::OperationHandle& operation);

    template <typename T>
    void AddObjectResultHandle(int64_t handlerId, engine::Ref<T> result, Complete<T> completeFunc);
    template <typename T>
    void LoadObjectHandle(AsyncObjectResultHandle<T>* record);
    void RemoveWaitingInvokeResult(int64_t handleId);

    // Awaitables: the result, or empty after a logged error. A token cancelled by the time the operation
    // completes releases the asset (or instance) and gives empty; the operation itself is never interrupted.
    static engine::Task<engine::Ref<engine::Object>> LoadAssetAsync(std::string path,
                                                                    engine::CancellationToken cts = {});
    template <typename T>
    static engine::Task<engine::Ref<T>> LoadAssetAsync(std::string path, engine::CancellationToken cts = {});
    static engine::Task<engine::Ref<engine::Node>> InstantiateAsync(std::string path,
                                                                    engine::CancellationToken cts = {});
    static engine::Task<engine::Ref<engine::Node>> InstantiateWithParentAsync(
        std::string path, engine::Ref<engine::Node> parent, bool worldStay,
        engine::CancellationToken cts = {});
    static engine::Task<engine::Ref<engine::Node>> InstantiateWithParamsAsync(
        std::string path, glm::vec3 position, glm::quat rotation, engine::Ref<engine::Node> parent,
        engine::CancellationToken cts = {});

    // Await the matching awaitable, then call the callback with the result (null on failure). An error of the
    // callback leaves the task faulted.
    static engine::Task<void> LoadAssetAsyncWrap(std::string path, Complete<engine::Object> callback);
    template <typename T>
    static engine::Task<void> LoadAssetAsyncWrap(std::string path,
                                                 std::type_identity_t<Complete<T>> callback) {
        const engine::Ref<T> result = co_await LoadAssetAsync<T>(std::move(path));
        if (callback) callback(result.Get());
    }
    static engine::Task<void> InstantiateAsyncWrap(std::string path, Complete<engine::Node> callback);
    static engine::Task<void> InstantiateWithParentAsyncWrap(std::string path,
                                                             engine::Ref<engine::Node> parent, bool worldStay,
                                                             Complete<engine::Node> callback);
    static engine::Task<void> InstantiateWithParamsAsyncWrap(std::string path, glm::vec3 position,
                                                             glm::quat rotation,
                                                             engine::Ref<engine::Node> parent,
                                                             Complete<engine::Node> callback);
    // The same, unobserved: an error goes to engine::TaskErrors' handler.
    static void LoadAssetAsyncWithCallback(const std::string& path, Complete<engine::Object> callback);
    template <typename T>
    static void LoadAssetAsyncWithCallback(const std::string& path,
                                           std::type_identity_t<Complete<T>> callback) {
        (void)LoadAssetAsyncWrap<T>(path, std::move(callback));
    }
    static void InstantiateAsyncWithCallback(const std::string& path, Complete<engine::Node> callback);
    static void InstantiateWithParentAsyncWithCallback(const std::string& path, engine::Node* parent,
                                                       bool worldStay, Complete<engine::Node> callback);
    static void InstantiateWithParamsAsyncWithCallback(const std::string& path, glm::vec3 position,
                                                       glm::quat rotation, engine::Node* parent,
                                                       Complete<engine::Node> callback);

    // Synchronous loads: the object, or null after a logged error. No handle id.
    static engine::Object* LoadAssetSync(const std::string& path);
    template <typename T>
    static T* LoadAssetSync(const std::string& path) {
        return SyncResult<T>(engine::Addressables::LoadAssetAsync(path, AddressableTypeOf<T>()));
    }
    static engine::Asset* LoadSpriteSync(const std::string& path);
    static engine::Node* InstantiateSync(const std::string& path);
    static engine::Node* InstantiateSync(const std::string& path, glm::vec3 position, glm::quat rotation,
                                         engine::Node* parent);
    static engine::Node* InstantiateWithParentSync(const std::string& path, engine::Node* parent,
                                                   bool worldStay);
    static engine::Node* InstantiateWithParamsSync(const std::string& path, glm::vec3 position,
                                                   glm::quat rotation, engine::Node* parent);

    static void Release(engine::Object* obj);
    static void ReleaseInstance(engine::Node* instance);

    // True when an installed locator knows the key as an engine object.
    static bool CheckAssetsValid(const std::string& key);
    // The first locator that knows the key decides: false at the first of its locations whose file is
    // missing, true when all exist; false when no locator knows it. Dependencies are not checked.
    static bool CheckAssetsValidStrict(const std::string& key);
    // "atlas[gem]" gives ("atlas", "gem", true); without a '[' at position 1 or later followed by a last ']',
    // both are empty and the result is false.
    static bool ExtractKeyAndSubKey(const std::optional<std::string>& text,
                                    std::optional<std::string>& mainKey, std::optional<std::string>& subKey);

    // Both flags set: the callback at once, nothing started. Otherwise the callback replaces a stored one and
    // both branches start (addressable system with catalogs, download roots); the late step that first sees
    // both done calls it.
    void Init(std::function<void()> callback);
    // Replaces every locator with the JSON catalog and then the binary one (RuntimeDataPath's "catalog.json"
    // and "customCatalog.bytes", as QVAssetBundlePath maps them). A binary catalog that cannot be read is
    // logged as an error naming the path and the reason; the callback runs either way.
    static void UpdateLocationData(std::function<void()> callback);
    // Fetches a binary catalog by URL (file:// too) and adds it beside the installed locators. A failed
    // fetch or unreadable bytes go to engine::TaskErrors' handler: no locator, no callback.
    static void LoadWebGLCatalog(const std::string& path, std::function<void()> callback);
    // Null when the file cannot be opened.
    static std::unique_ptr<std::istream> CreateStream(const std::string& dataPath);

    bool AddressableReady() const { return addressableReady; }
    bool ResourceReady() const { return resourceReady; }
    static int64_t NextHandleId() { return LoadingHandlerId; }
    static bool IsLoading(int64_t handleId) { return LoadingAssetHandle.Contains(handleId); }

    void OnLateStep() override;

  private:
    template <typename T>
    friend class detail::ResultHandler;

    // LoadObjectHandle for the late step's walk. request: the record the result record is part of, which the
    // walk gives back to the pool; any other cache record of the id waits for ReleaseEndedRequests, which
    // gives every record the walk ended back together.
    template <typename T>
    void DeliverQueued(AsyncObjectResultHandle<T>* record, AsyncLoadHandleCache<T>* request);
    // The completion of a handle-based request: its own result record queued, or, once the request was
    // cancelled, a record of its own so that the late step releases the result.
    template <typename T>
    static void OnRequestCompleted(int64_t id, const engine::OperationHandle& done);
    template <typename T>
    static void ReleaseEndedRequests();
    // The pending collection of results of type T, made when there is none.
    template <typename T>
    detail::AsyncResultCollection<T>* PendingCollection();
    template <typename T>
    static int64_t StartRequest(const std::string& path, Complete<T> complete,
                                const std::function<engine::OperationHandle()>& start);
    template <typename T>
    static T* SyncResult(const engine::OperationHandle& operation);
    template <typename T>
    static engine::Task<engine::Ref<T>> Await(engine::OperationHandle operation,
                                              engine::CancellationToken cts);
    static void ReleaseResult(engine::Object* result);
    // The foundation log's plain error line: the text of a failed request or load.
    static void LogError(std::string_view text);
    static void LogError(const std::exception_ptr& error);

    using IAsyncResultType = detail::IAsyncResultType;
    template <typename T>
    using AsyncResultCollection = detail::AsyncResultCollection<T>;

    static inline detail::PendingIds LoadingAssetHandle;
    // Records owned until removed. Flat, as the ids only grow: delivering a request gives its record back
    // without freeing a map node.
    static inline QV::detail::HandleTable<IAsyncLoadCache*> LoadingHandleDic;
    // Records taken out of LoadingHandleDic while their ids are still pending: they keep the request's
    // callback until its operation completes.
    static inline std::unordered_map<int64_t, IAsyncLoadCache*> detachedRequests;
    static inline int64_t LoadingHandlerId = 0;
    // The cache records of requests delivered since the last ReleaseEndedRequests<T>, cleared.
    template <typename T>
    static inline std::vector<AsyncLoadHandleCache<T>*> endedRequests;

    bool addressableReady = false;
    bool resourceReady = false;
    std::function<void()> initFinishCallback;
    // In the order of addition: one collection per result type.
    std::vector<IAsyncResultType*> asyncResultDic;
    std::vector<IAsyncResultType*> pendingAsyncResultList;
};

template <typename T>
detail::Subscription AssetsManager::CacheAsyncHandler(int64_t handleId,
                                                      const engine::OperationHandle& operation) {
    detail::Subscription subscribed = detail::Subscription::Make();
    if (!LoadingHandleDic.Contains(handleId)) {
        auto* record = QVFramework::ReferencePool::Acquire<AsyncLoadHandleCache<T>>();
        record->AsyncLoadHandle = detail::HeldOperation(operation);
        record->CompleteAction = subscribed;
        record->listed_ = true;
        LoadingHandleDic.Add(handleId, record);
    }
    return subscribed;
}

template <typename T>
int64_t AssetsManager::StartRequest(const std::string& path, Complete<T> complete,
                                    const std::function<engine::OperationHandle()>& start) {
    int64_t id = InvalidHandleId;
    AsyncLoadHandleCache<T>* request = nullptr;
    try {
        id = AddLoadingHandle();
        if (path.empty()) throw std::invalid_argument("[AssetsManager] the asset path is empty");
        const engine::OperationHandle operation = start();
        detail::Subscription subscribed = CacheAsyncHandler<T>(id, operation);
        // The id is new, so the record is the one just cached; the callback waits in its result record.
        if (IAsyncLoadCache* const* cached = LoadingHandleDic.Find(id)) {
            request = static_cast<AsyncLoadHandleCache<T>*>(*cached);
            request->Queued.CompleteFunc = std::move(complete);
        }
        operation.OnCompleted([id, subscribed = std::move(subscribed)](const engine::OperationHandle& done) {
            if (subscribed.Subscribed()) OnRequestCompleted<T>(id, done);
        });
    } catch (...) {
        if (request != nullptr && LoadingHandleDic.Find(id) != nullptr && !complete)
            complete = std::move(request->Queued.CompleteFunc);
        RemoveLoadingHandle(id);
        LogError(std::current_exception());
        if (complete) complete(nullptr);
    }
    return id;
}

template <typename T>
void AssetsManager::OnRequestCompleted(int64_t id, const engine::OperationHandle& done) {
    AssetsManager* manager = Instance();
    if (manager == nullptr) return;
    T* result = done.Result().template Get<T>();
    IAsyncLoadCache* cache = nullptr;
    if (IAsyncLoadCache* const* cached = LoadingHandleDic.Find(id)) {
        cache = *cached;
    } else if (const auto it = detachedRequests.find(id); it != detachedRequests.end()) {
        cache = it->second;
        detachedRequests.erase(it);
        if (typeid(*cache) != typeid(AsyncLoadHandleCache<T>)) {
            QVFramework::ReferencePool::Release(cache);
            cache = nullptr;
        }
    }
    if (cache == nullptr || cache->queued_ || typeid(*cache) != typeid(AsyncLoadHandleCache<T>)) {
        // Cancelled (or cached by another hand): the late step releases the result.
        manager->AddObjectResultHandle<T>(id, engine::Ref<T>(result), nullptr);
        return;
    }
    auto* request = static_cast<AsyncLoadHandleCache<T>*>(cache);
    request->CompleteAction = {};  // spent: an operation completes once
    request->Queued.HandlerId = id;
    request->Queued.HandleFunc = detail::ResultHandler<T>(manager);
    manager->PendingCollection<T>()->Add(manager, request, result);
}

template <typename T>
void AssetsManager::AddObjectResultHandle(int64_t handlerId, engine::Ref<T> result,
                                          Complete<T> completeFunc) {
    auto* record = QVFramework::ReferencePool::Acquire<AsyncObjectResultHandle<T>>();
    record->HandlerId = handlerId;
    record->CompleteFunc = std::move(completeFunc);
    record->HandleFunc = detail::ResultHandler<T>(this);
    PendingCollection<T>()->Add(this, record, result);
}

template <typename T>
detail::AsyncResultCollection<T>* AssetsManager::PendingCollection() {
    for (IAsyncResultType* pending : pendingAsyncResultList)
        if (pending->GetObjectType() == typeid(T)) return static_cast<AsyncResultCollection<T>*>(pending);
    auto* collection = QVFramework::ReferencePool::Acquire<AsyncResultCollection<T>>();
    pendingAsyncResultList.push_back(collection);
    return collection;
}

template <typename T>
void AssetsManager::LoadObjectHandle(AsyncObjectResultHandle<T>* record) {
    DeliverQueued<T>(record, nullptr);
    ReleaseEndedRequests<T>();
}

template <typename T>
void AssetsManager::DeliverQueued(AsyncObjectResultHandle<T>* record, AsyncLoadHandleCache<T>* request) {
    const int64_t id = record->HandlerId;
    if (!LoadingAssetHandle.Remove(id)) {
        ReleaseResult(record->Result.Get());  // cancelled
        return;
    }
    // RemoveAsyncHandler(id), with the record given back after the walk: one lock per walk, not one per
    // result. It is out of the table before the callback runs, as the id is no longer pending.
    if (IAsyncLoadCache* cache = nullptr; LoadingHandleDic.Take(id, cache)) {
        cache->listed_ = false;
        // The request whose record this is, or any whose result waits, goes back with its walk.
        if (cache != request && !cache->queued_) {
            // The type is the one StartRequest<T> cached; the name comparison is only for one that is not.
            const std::type_info& type = typeid(*cache);
            if (&type == &typeid(AsyncLoadHandleCache<T>) || type == typeid(AsyncLoadHandleCache<T>)) {
                auto* ended = static_cast<AsyncLoadHandleCache<T>*>(cache);
                ended->Clear();  // now, while it is in cache
                endedRequests<T>.push_back(ended);
            } else {
                QVFramework::ReferencePool::Release(cache);
            }
        }
    }
    if (record->CompleteFunc) record->CompleteFunc(record->Result.Get());
}

template <typename T>
void AssetsManager::ReleaseEndedRequests() {
    std::vector<AsyncLoadHandleCache<T>*>& ended = endedRequests<T>;
    if (ended.empty()) return;
    QVFramework::ReferencePool::ReleaseCleared<AsyncLoadHandleCache<T>>(ended);
    ended.clear();
}

template <typename T>
T* AssetsManager::SyncResult(const engine::OperationHandle& operation) {
    operation.WaitForCompletion();
    if (operation.Status() != engine::OperationStatus::Succeeded) {
        LogError(operation.Error().message);
        return nullptr;
    }
    return operation.Result().template Get<T>();
}

template <typename T>
engine::Task<engine::Ref<T>> AssetsManager::Await(engine::OperationHandle operation,
                                                  engine::CancellationToken cts) {
    co_await engine::Await(operation);
    if (cts.IsCancellationRequested()) {
        // An instance goes with its operation: releasing the one releases the other.
        if (operation.IsValid()) operation.Release();
        co_return engine::Ref<T>();
    }
    if (operation.Status() != engine::OperationStatus::Succeeded) {
        LogError(operation.Error().message);
        co_return engine::Ref<T>();
    }
    co_return engine::Ref<T>(operation.Result().template Get<T>());
}

template <typename T>
engine::Task<engine::Ref<T>> AssetsManager::LoadAssetAsync(std::string path, engine::CancellationToken cts) {
    return Await<T>(engine::Addressables::LoadAssetAsync(path, AddressableTypeOf<T>()), std::move(cts));
}

}  // namespace QV::Asset
