#pragma once
// How the asset manager's requests are kept and its late step delivers their results: the window of pending
// ids, the subscription of each request's completion, the operations the requests hold, the request and
// result records and the per-type collections that walk them.
//
// Why this is more than a vector of callbacks: the late step delivers many completions per frame (a screen's
// loads and instances land together), so the pending ids are a bit window rather than a hash set; a request's
// record carries its own result record, queued in place when the operation completes (no second record, no
// copy of the callback); the requests that joined one operation share one counted reference to it, kept
// while the operation lives, so that ending a request touches no atomic count; results are weak handles whose
// life blocks that share (or the collection) keeps; and the walk prefetches ahead and clears each record
// while it is in cache. It was measured against a plain loop calling the same callbacks from vectors;
// bench/assets/AssetsManagerDeliveryBench.cpp (target assets_manager_delivery) holds that ratio, so run it
// before and after any change here.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/addressables/OperationHandle.h"
#include "engine/core/Object.h"
#include "frame/foundation/IReference.h"
#include "frame/foundation/ReferencePool.h"

namespace QV::Asset {

class AssetsManager;

namespace detail {

inline constexpr int64_t kInvalidHandleId = -1;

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

// Whether a request's completion still wants its result: shared by the request's cache record and the
// completion it subscribed to the operation, which outlives the record when the request is cancelled. Main
// thread only, as the whole manager, so the count is plain; flags are reused, so a request allocates nothing
// for its own.
class Subscription {
  public:
    Subscription() = default;
    // A new subscription, subscribed.
    static Subscription Make();
    Subscription(const Subscription& other) : flag_(other.flag_) {
        if (flag_ != nullptr) ++flag_->references;
    }
    Subscription(Subscription&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    Subscription& operator=(Subscription other) noexcept {
        std::swap(flag_, other.flag_);
        return *this;
    }
    ~Subscription() {
        if (flag_ != nullptr && --flag_->references == 0) Recycle(flag_);
    }

    explicit operator bool() const { return flag_ != nullptr; }
    bool Subscribed() const { return flag_ != nullptr && flag_->subscribed; }
    // For every holder of this subscription.
    void Unsubscribe() const {
        if (flag_ != nullptr) flag_->subscribed = false;
    }

  private:
    struct Flag {
        uint32_t references = 1;
        bool subscribed = true;
        Flag* nextFree = nullptr;
    };
    static void Recycle(Flag* flag);

    // The flags no subscription holds, kept for reuse until the process ends.
    static inline Flag* freeFlags_ = nullptr;
    Flag* flag_ = nullptr;
};

// A request's reference to its addressable operation. Main thread only, as the whole manager: the requests
// that joined one operation share one share of it, with a plain count, and the share stays (holding one
// counted handle) while the operation lives, so that the next request of a loaded asset finds it again; it
// goes once the operation is destroyed and no request holds it. The share also keeps the life block of the
// operation's result, which the operation itself lets go of when it is destroyed, so that a queued result
// can be read through a plain pointer.
class HeldOperation {
  public:
    HeldOperation() = default;
    explicit HeldOperation(const engine::OperationHandle& operation) : share_(Share::Join(operation)) {}
    HeldOperation(const HeldOperation& other) : share_(other.share_) {
        if (share_ != nullptr) ++share_->holders;
    }
    HeldOperation(HeldOperation&& other) noexcept : share_(std::exchange(other.share_, nullptr)) {}
    HeldOperation& operator=(HeldOperation other) noexcept {
        std::swap(share_, other.share_);
        return *this;
    }
    ~HeldOperation() {
        if (share_ != nullptr && --share_->holders == 0 && !share_->listed) Share::Free(share_);
    }

    // An invalid handle when none is held.
    const engine::OperationHandle& Handle() const;
    // For a walk over many requests: the share is touched when the request ends.
    void Prefetch() const { __builtin_prefetch(share_, 1); }
    // The result's life block, kept while this share lives; its address, or null for no object.
    const engine::Object::Life* Keep(const engine::Object* result) const;

    // Internal: one operation's share.
    struct Share {
        engine::OperationHandle handle;
        std::shared_ptr<engine::Object::Life> life;  // of the result, once it completed
        uint32_t holders = 1;
        bool listed = false;  // found by later requests until the operation is destroyed

        static Share* Join(const engine::OperationHandle& operation);
        static void Free(Share* share);
        static void Forget(const void* operation);
    };

  private:
    Share* share_ = nullptr;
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

template <typename T>
class AsyncObjectResultHandle;
template <typename T>
class AsyncLoadHandleCache;
template <typename T>
class AsyncResultCollection;

// The manager's delivery of one record (AssetsManager::LoadObjectHandle<T>): nothing to allocate on set, to
// destroy on Clear or to look up on call. A flag only: the collection holding the record knows its manager,
// which outlives its queued records, and a record stays within one cache line.
template <typename T>
class ResultHandler {
  public:
    ResultHandler() = default;
    ResultHandler(std::nullptr_t) {}
    explicit ResultHandler(AssetsManager* manager) : bound_(manager != nullptr) {}
    explicit operator bool() const { return bound_; }
    // Manager is AssetsManager, a parameter so that the call is looked up where the manager is complete.
    // request: the record the result record is part of, or null for a result record of its own.
    template <typename Manager>
    void operator()(Manager* manager, AsyncObjectResultHandle<T>* record,
                    AsyncLoadHandleCache<T>* request) const {
        manager->template DeliverQueued<T>(record, request);
    }
    // After a walk: the requests its records ended go back to the pool together.
    template <typename Manager>
    static void EndWalk(Manager* manager) {
        (void)manager;
        Manager::template ReleaseEndedRequests<T>();
    }

  private:
    bool bound_ = false;
};

// A queued result as a weak handle that reads null once the object is destroyed, like engine::Ref, but
// without a shared reference of its own: whoever queued the record keeps the object's life block (the
// request's held operation, or the collection for a record queued on its own), so setting and dropping it
// costs no atomics.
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
        return RecordArena<AsyncObjectResultHandle>::Get().Allocate();
    }
    static void operator delete(void* slot) { RecordArena<AsyncObjectResultHandle>::Get().Free(slot); }

    void Clear() override {
        HandlerId = kInvalidHandleId;
        Result.Reset();
        CompleteFunc = nullptr;
        HandleFunc = nullptr;
        HasReleased = false;
    }

    int64_t HandlerId = kInvalidHandleId;
    QueuedResult<T> Result;
    std::function<void(T*)> CompleteFunc;
    ResultHandler<T> HandleFunc;
    bool HasReleased = false;
};

// One request's addressable operation, until the request ends.
class IAsyncLoadCache : public QVFramework::IReference {
  public:
    // Unsubscribes the request's completion, waits for the operation and gives its result.
    virtual engine::Object* Complete() = 0;

  private:
    friend class QV::Asset::AssetsManager;
    template <typename T>
    friend class AsyncResultCollection;
    // In the manager's table of requests; its result record waits in a collection. The record goes back to
    // the pool once it is neither.
    bool listed_ = false;
    bool queued_ = false;
};

template <typename T>
class AsyncLoadHandleCache final : public IAsyncLoadCache {
  public:
    engine::Object* Complete() override {
        CompleteAction.Unsubscribe();
        const engine::OperationHandle& operation = AsyncLoadHandle.Handle();
        operation.WaitForCompletion();
        return operation.Result().template Get<T>();
    }
    void Clear() override {
        AsyncLoadHandle = {};
        CompleteAction = {};
        Queued.Clear();
    }

    HeldOperation AsyncLoadHandle;
    // The subscription of the request's completion, until the operation completed. The completion itself
    // stays with the operation, so a cancelled request's result still arrives and is released.
    Subscription CompleteAction;
    // The request's result record, with the request's callback from the start: queued in place when the
    // operation completes.
    AsyncObjectResultHandle<T> Queued;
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
    using Request = AsyncLoadHandleCache<T>;

    std::type_index GetObjectType() const override { return typeid(T); }
    void HandleAsyncOp() override;
    void RemoveAsyncOp(int64_t handleId) override {
        for (size_t i = undelivered_; i-- > 0;)
            if (asyncResultHandleList[i].record->HandlerId == handleId) {
                asyncResultHandleList[i].record->HasReleased = true;
                return;
            }
    }
    // A record of its own, whose Result is set to result; this collection keeps the result's life block
    // until Clear.
    void Add(AssetsManager* manager, Record* record, const engine::Ref<T>& result) {
        manager_ = manager;
        if (T* object = result.Get()) {
            const std::shared_ptr<engine::Object::Life>& life = object->LifeBlock();
            if (lives_.empty() || lives_.back() != life) lives_.push_back(life);
            record->Result.life_ = life.get();
        }
        asyncResultHandleList.push_back({record, nullptr});
        undelivered_ = asyncResultHandleList.size();
    }
    // The request's own result record, with result, whose life block the request's held operation keeps.
    void Add(AssetsManager* manager, Request* request, T* result) {
        manager_ = manager;
        request->Queued.Result.life_ = request->AsyncLoadHandle.Keep(result);
        request->queued_ = true;
        asyncResultHandleList.push_back({&request->Queued, request});
        undelivered_ = asyncResultHandleList.size();
    }
    void Clear() override {
        for (const Entry& entry : asyncResultHandleList) {
            if (entry.request == nullptr) {
                QVFramework::ReferencePool::Release(entry.record);
                continue;
            }
            entry.request->queued_ = false;
            if (!entry.request->listed_) QVFramework::ReferencePool::Release(entry.request);
        }
        asyncResultHandleList.clear();
        undelivered_ = 0;
        lives_.clear();
        manager_ = nullptr;
    }

  private:
    struct Entry {
        Record* record;
        Request* request;  // the request the record is part of, or null for a record of its own
    };

    std::vector<Entry> asyncResultHandleList;  // owned until delivered
    AssetsManager* manager_ = nullptr;         // of the records queued since the last Clear
    // The life blocks of the results queued in records of their own, each once per run of one object.
    std::vector<std::shared_ptr<engine::Object::Life>> lives_;
    // The records before this index wait for delivery; the ones after it were delivered in this step.
    size_t undelivered_ = 0;
    // Filled by a walk and emptied at its end: what goes back to the pool.
    std::vector<Record*> endedRecords_;
    std::vector<Request*> endedRequests_;
};

// "[AssetsManager] " + message + "\n" + stack trace (none is known here).
void LogCallbackError(const std::exception_ptr& error);

template <typename T>
void AsyncResultCollection<T>::HandleAsyncOp() {
    // The latest first. The list keeps the delivered records (past undelivered_) until the walk ends; they
    // go back to the pool in the order they came, so the next step's records lie in the same order.
    // Two stages ahead: the records first, then what they point at (the share of the request's operation,
    // the result's life block), which the late step would otherwise wait for one by one.
    constexpr size_t kRecordsAhead = 16;
    constexpr size_t kPointeesAhead = 8;
    while (undelivered_ > 0) {
        const Entry entry = asyncResultHandleList[--undelivered_];
        if (undelivered_ >= kRecordsAhead) {
            const Entry& ahead = asyncResultHandleList[undelivered_ - kRecordsAhead];
            __builtin_prefetch(ahead.record, 1);  // read, then cleared
            if (ahead.request != nullptr) __builtin_prefetch(ahead.request, 1);
        }
        if (undelivered_ >= kPointeesAhead) {
            const Entry& ahead = asyncResultHandleList[undelivered_ - kPointeesAhead];
            __builtin_prefetch(ahead.record->Result.life_);
            if (ahead.request != nullptr) ahead.request->AsyncLoadHandle.Prefetch();
        }
        Record* record = entry.record;
        if (!record->HasReleased && record->HandleFunc) {
            // Whatever a callback throws, the other results are still delivered.
            try {
                record->HandleFunc(manager_, record, entry.request);
            } catch (...) {
                LogCallbackError(std::current_exception());
            }
        }
        // Cleared now, while the record is in cache, rather than in a second walk.
        if (Request* request = entry.request) {
            request->queued_ = false;
            if (!request->listed_) {  // else its table entry gives it back once removed
                request->Clear();
                endedRequests_.push_back(request);
            }
        } else {
            record->Clear();
            endedRecords_.push_back(record);
        }
    }
    if (manager_ != nullptr) ResultHandler<T>::EndWalk(manager_);
    QVFramework::ReferencePool::ReleaseCleared<Record>(endedRecords_);
    QVFramework::ReferencePool::ReleaseCleared<Request>(endedRequests_);
    endedRecords_.clear();
    endedRequests_.clear();
    asyncResultHandleList.clear();
    lives_.clear();
}

}  // namespace detail
}  // namespace QV::Asset
