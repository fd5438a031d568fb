#pragma once
// The asset tools library's asset manager: loads, sprites and instances from the addressable system by
// address. Each asynchronous request has a 64-bit handle id (from 0, never reused) that can be cancelled or
// completed at once; results are delivered in the manager's late step, grouped by result type (types in the
// order their first result arrived, within a type the latest first). Beside them: awaitable, fire-and-forget
// and synchronous forms, its own start-up (addressable system, download roots, catalogs) and the browser
// build's catalog path. Main thread only; the statics outlive any manager instance.
//
// The records behind requests and results are pooled through QVFramework::ReferencePool.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

namespace detail {

// The ids of pending requests. Ids are handed out in increasing order and never reused, so the set is a bit
// per id over a window that starts at the oldest id still pending: no allocation per request.
class PendingIds {
  public:
    // id must be above every id added before.
    void Add(int64_t id);
    bool Contains(int64_t id) const {
        if (id < base_) return false;
        const size_t word = head_ + static_cast<size_t>(static_cast<uint64_t>(id - base_) / 64);
        return word < words_.size() && (words_[word] >> (static_cast<uint64_t>(id - base_) % 64) & 1u) != 0;
    }
    // False when id was not pending.
    bool Remove(int64_t id) {
        if (!Contains(id)) return false;
        const auto offset = static_cast<uint64_t>(id - base_);
        words_[head_ + static_cast<size_t>(offset / 64)] &= ~(uint64_t{1} << (offset % 64));
        if (words_[head_] == 0) DropIdleWords();
        return true;
    }

  private:
    // Drops the words before the oldest pending id.
    void DropIdleWords();

    int64_t base_ = 0;  // the id of bit 0 of words_[head_]; a multiple of 64
    int64_t next_ = 0;  // one above the last id added
    // The live words are [head_, size); the dropped ones before head_ are erased now and then.
    std::vector<uint64_t> words_;
    size_t head_ = 0;
};

// Storage for the result records of one type, carved from blocks of many records so that the records a
// late step walks lie side by side. Freed slots are reused; blocks live until the process ends, as the pool
// may still delete records from the destructors of other statics.
template <typename Record>
class RecordArena {
  public:
    static RecordArena& Get() {
        static RecordArena* arena = new RecordArena();
        return *arena;
    }
    void* Allocate() {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            void* slot = free_.back();
            free_.pop_back();
            return slot;
        }
        if (used_ == kBlockSlots) {
            blocks_.push_back(static_cast<std::byte*>(
                ::operator new (sizeof(Record) * kBlockSlots, std::align_val_t{alignof(Record)})));
            used_ = 0;
        }
        return blocks_.back() + sizeof(Record) * used_++;
    }
    void Free(void* slot) {
        std::lock_guard lock(mutex_);
        free_.push_back(slot);
    }

  private:
    static constexpr size_t kBlockSlots = 1024;
    std::mutex mutex_;
    std::vector<std::byte*> blocks_;
    size_t used_ = kBlockSlots;
    std::vector<void*> free_;
};

}  // namespace detail

class AssetsManager : public QV::NativeCore::MonoSingleton::MonoSingleton<AssetsManager> {
  public:
    static constexpr std::string_view CatalogLocation = "catalog.json";
    static constexpr std::string_view CatalogBinaryLocation = "customCatalog.bytes";
    static constexpr int64_t InvalidHandleId = -1;

    template <typename T>
    using Complete = std::function<void(T*)>;

    // One request's addressable operation, until the request ends.
    class IAsyncLoadCache : public QVFramework::IReference {
      public:
        // Unsubscribes the request's completion, waits for the operation and gives its result.
        virtual engine::Object* Complete() = 0;
    };

    template <typename T>
    class AsyncLoadHandleCache : public IAsyncLoadCache {
      public:
        engine::Object* Complete() override {
            if (CompleteAction) *CompleteAction = false;
            AsyncLoadHandle.WaitForCompletion();
            return AsyncLoadHandle.Result().template Get<T>();
        }
        void Clear() override {
            AsyncLoadHandle = {};
            CompleteAction.reset();
        }

        engine::OperationHandle AsyncLoadHandle;
        // The subscription of the request's completion: set false to unsubscribe it. The subscription itself
        // stays with the operation, so a cancelled request's result still arrives and is released.
        std::shared_ptr<bool> CompleteAction;
    };

    template <typename T>
    class AsyncObjectResultHandle;
    template <typename T>
    class AsyncResultCollection;

    // The manager's delivery of one record (LoadObjectHandle<T>): nothing to allocate on set, to destroy on
    // Clear or to look up on call. A flag only: the collection holding the record knows its manager, which
    // outlives its queued records, and a record stays within one cache line.
    template <typename T>
    class ResultHandler {
      public:
        ResultHandler() = default;
        ResultHandler(std::nullptr_t) {}
        explicit ResultHandler(AssetsManager* manager) : bound_(manager != nullptr) {}
        explicit operator bool() const { return bound_; }
        void operator()(AssetsManager* manager, AsyncObjectResultHandle<T>* record) const {
            manager->LoadObjectHandle<T>(record);
        }

      private:
        bool bound_ = false;
    };

    // A queued result as a weak handle that reads null once the object is destroyed, like engine::Ref, but
    // without a shared reference of its own: the collection holding the record keeps the object's life block
    // (one reference per run of records of the same object), so setting and dropping it costs no atomics.
    template <typename T>
    class QueuedResult {
      public:
        // The life block names the object while it lives.
        T* Get() const { return life_ != nullptr && life_->alive ? static_cast<T*>(life_->object) : nullptr; }
        void Reset() { life_ = nullptr; }

      private:
        friend class AsyncResultCollection<T>;
        const engine::Object::Life* life_ = nullptr;
    };

    // One cache line: the late step reads and clears every record once.
    template <typename T>
    class alignas(64) AsyncObjectResultHandle final : public QVFramework::IReference {
      public:
        static void* operator new(size_t size) {
            (void)size;  // final: always one record
            return detail::RecordArena<AsyncObjectResultHandle>::Get().Allocate();
        }
        static void operator delete(void* slot) {
            detail::RecordArena<AsyncObjectResultHandle>::Get().Free(slot);
        }

        void Clear() override {
            HandlerId = InvalidHandleId;
            Result.Reset();
            CompleteFunc = nullptr;
            HandleFunc = nullptr;
            HasReleased = false;
        }

        int64_t HandlerId = InvalidHandleId;
        QueuedResult<T> Result;
        Complete<T> CompleteFunc;
        ResultHandler<T> HandleFunc;
        bool HasReleased = false;
    };

    class IAsyncResultType : public QVFramework::IReference {
      public:
        virtual std::type_index GetObjectType() const = 0;
        // Delivers every record, the latest first, and gives them back to the pool.
        virtual void HandleAsyncOp() = 0;
        // Marks the latest record of that id as released: it is not delivered.
        virtual void RemoveAsyncOp(int64_t handleId) = 0;
    };

    template <typename T>
    class AsyncResultCollection final : public IAsyncResultType {
      public:
        using Record = AsyncObjectResultHandle<T>;

        std::type_index GetObjectType() const override { return typeid(T); }
        void HandleAsyncOp() override;
        void RemoveAsyncOp(int64_t handleId) override {
            for (size_t i = undelivered_; i-- > 0;)
                if (asyncResultHandleList[i]->HandlerId == handleId) {
                    asyncResultHandleList[i]->HasReleased = true;
                    return;
                }
        }
        // The record's Result is set to result, whose life block this collection keeps until Clear.
        void Add(AssetsManager* manager, Record* record, const engine::Ref<T>& result) {
            manager_ = manager;
            if (T* object = result.Get()) {
                const std::shared_ptr<engine::Object::Life>& life = object->LifeBlock();
                if (lives_.empty() || lives_.back() != life) lives_.push_back(life);
                record->Result.life_ = life.get();
            }
            asyncResultHandleList.push_back(record);
            undelivered_ = asyncResultHandleList.size();
        }
        void Clear() override {
            QVFramework::ReferencePool::Release<Record>(asyncResultHandleList);
            asyncResultHandleList.clear();
            undelivered_ = 0;
            lives_.clear();
            manager_ = nullptr;
        }

        std::vector<Record*> asyncResultHandleList;  // owned until delivered

      private:
        AssetsManager* manager_ = nullptr;  // of the records queued since the last Clear
        // The life blocks of the queued results, each once per run of records of one object.
        std::vector<std::shared_ptr<engine::Object::Life>> lives_;
        // The records before this index wait for delivery; the ones after it were delivered in this step.
        size_t undelivered_ = 0;
    };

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
    // The request's subscription flag (see AsyncLoadHandleCache::CompleteAction).
    template <typename T>
    static std::shared_ptr<bool> CacheAsyncHandler(int64_t handleId,
                                                   const engine::OperationHandle& operation);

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
    // "[AssetsManager] " + message + "\n" + stack trace (none is known here).
    static void LogCallbackError(const std::exception_ptr& error);

    static inline detail::PendingIds LoadingAssetHandle;
    static inline std::unordered_map<int64_t, IAsyncLoadCache*>
        LoadingHandleDic;  // records owned until removed
    static inline int64_t LoadingHandlerId = 0;

    bool addressableReady = false;
    bool resourceReady = false;
    std::function<void()> initFinishCallback;
    // In the order of addition: one collection per result type.
    std::vector<IAsyncResultType*> asyncResultDic;
    std::vector<IAsyncResultType*> pendingAsyncResultList;
};

template <typename T>
void AssetsManager::AsyncResultCollection<T>::HandleAsyncOp() {
    // The latest first. The list keeps the delivered records (past undelivered_) until the walk ends; they
    // go back to the pool in the order they came, so the next step's records lie in the same order.
    constexpr size_t kPrefetchAhead = 8;
    while (undelivered_ > 0) {
        Record* record = asyncResultHandleList[--undelivered_];
        if (undelivered_ >= kPrefetchAhead)
            __builtin_prefetch(asyncResultHandleList[undelivered_ - kPrefetchAhead],
                               1);  // read, then cleared
        if (!record->HasReleased && record->HandleFunc) {
            // Whatever a callback throws, the other results are still delivered.
            try {
                record->HandleFunc(manager_, record);
            } catch (...) {
                LogCallbackError(std::current_exception());
            }
        }
        record->Clear();  // now, while the record is in cache, rather than in a second walk
    }
    QVFramework::ReferencePool::ReleaseCleared<Record>(asyncResultHandleList);
    asyncResultHandleList.clear();
    lives_.clear();
}

template <typename T>
std::shared_ptr<bool> AssetsManager::CacheAsyncHandler(int64_t handleId,
                                                       const engine::OperationHandle& operation) {
    auto subscribed = std::make_shared<bool>(true);
    if (!LoadingHandleDic.contains(handleId)) {
        auto* record = QVFramework::ReferencePool::Acquire<AsyncLoadHandleCache<T>>();
        record->AsyncLoadHandle = operation;
        record->CompleteAction = subscribed;
        LoadingHandleDic.emplace(handleId, record);
    }
    return subscribed;
}

template <typename T>
int64_t AssetsManager::StartRequest(const std::string& path, Complete<T> complete,
                                    const std::function<engine::OperationHandle()>& start) {
    int64_t id = InvalidHandleId;
    try {
        id = AddLoadingHandle();
        if (path.empty()) throw std::invalid_argument("[AssetsManager] the asset path is empty");
        const engine::OperationHandle operation = start();
        auto action = [id, complete](const engine::OperationHandle& done) {
            if (AssetsManager* manager = Instance())
                manager->AddObjectResultHandle<T>(id, engine::Ref<T>(done.Result().template Get<T>()),
                                                  complete);
        };
        const std::shared_ptr<bool> subscribed = CacheAsyncHandler<T>(id, operation);
        operation.OnCompleted([subscribed, action = std::move(action)](const engine::OperationHandle& done) {
            if (*subscribed) action(done);
        });
    } catch (...) {
        RemoveLoadingHandle(id);
        LogError(std::current_exception());
        if (complete) complete(nullptr);
    }
    return id;
}

template <typename T>
void AssetsManager::AddObjectResultHandle(int64_t handlerId, engine::Ref<T> result,
                                          Complete<T> completeFunc) {
    auto* record = QVFramework::ReferencePool::Acquire<AsyncObjectResultHandle<T>>();
    record->HandlerId = handlerId;
    record->CompleteFunc = std::move(completeFunc);
    record->HandleFunc = ResultHandler<T>(this);
    AsyncResultCollection<T>* collection = nullptr;
    for (IAsyncResultType* pending : pendingAsyncResultList)
        if (pending->GetObjectType() == typeid(T)) {
            collection = static_cast<AsyncResultCollection<T>*>(pending);
            break;
        }
    if (collection == nullptr) {
        collection = QVFramework::ReferencePool::Acquire<AsyncResultCollection<T>>();
        pendingAsyncResultList.push_back(collection);
    }
    collection->Add(this, record, result);
}

template <typename T>
void AssetsManager::LoadObjectHandle(AsyncObjectResultHandle<T>* record) {
    const int64_t id = record->HandlerId;
    if (!LoadingAssetHandle.Remove(id)) {
        ReleaseResult(record->Result.Get());  // cancelled
        return;
    }
    if (!LoadingHandleDic.empty()) RemoveAsyncHandler(id);
    if (record->CompleteFunc) record->CompleteFunc(record->Result.Get());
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
