/*
 * Keeps request bookkeeping cheap with a sliding bit window of pending ids, a free list of
 * subscription flags and a table holding one share per valid operation. A listed share is freed
 * only when its operation is destroyed and its last holder has left, in either order: Forget and
 * the destructor of HeldOperation each check for the other.
 */
#include "assets/assetstools/detail/ResultDelivery.h"

#include <cassert>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/core/ExceptionText.h"
#include "frame/log/QVLog.h"

namespace QV::Asset::detail {

void PendingIds::Add(int64_t id) {
    assert(id >= next_);
    if (head_ == words_.size()) {
        words_.clear();
        head_ = 0;
        // The window restarts at the multiple of 64 at or below id: 130 gives base_ 128 and sets
        // bit 2 of the first word.
        base_ = id - id % 64;
    }
    const auto word = static_cast<size_t>(static_cast<uint64_t>(id - base_) / 64);
    while (words_.size() - head_ <= word) words_.push_back(0);
    words_[head_ + word] |= uint64_t{1} << (static_cast<uint64_t>(id - base_) % 64);
    next_ = id + 1;
}

// With base_ 128 and next_ 180 an empty last word stays, since ids up to 191 still fit; once next_
// is 192 it goes.
void PendingIds::DropIdleWords() {
    // The last word stays while ids may still be added to it.
    while (head_ < words_.size() && words_[head_] == 0 &&
           (words_.size() - head_ > 1 || next_ - base_ >= 64)) {
        ++head_;
        base_ += 64;
    }
    // Waiting until at least 64 dropped words fill half the vector keeps the cost of moving the
    // live ones low. base_ belongs to the head word, so it does not change.
    if (head_ >= 64 && head_ * 2 >= words_.size()) {
        words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

Subscription Subscription::Make() {
    Subscription subscription;
    if (freeFlags_ != nullptr) {
        // The list head must move on before the reset below, which clears nextFree and restores
        // one reference.
        subscription.flag_ = std::exchange(freeFlags_, freeFlags_->nextFree);
        *subscription.flag_ = Flag{};
    } else {
        subscription.flag_ = new Flag();
    }
    return subscription;
}

void Subscription::Recycle(Flag* flag) {
    flag->nextFree = freeFlags_;
    freeFlags_ = flag;
}

namespace {

// The listed shares by their operation. Kept to the end of the process: shares still hold operations then.
std::unordered_map<const void*, HeldOperation::Share*>& Shares() {
    static auto* shares = new std::unordered_map<const void*, HeldOperation::Share*>();
    return *shares;
}

const engine::OperationHandle kNoOperation;

}  // namespace

const engine::OperationHandle& HeldOperation::Handle() const {
    return share_ != nullptr ? share_->handle : kNoOperation;
}

const engine::Object::Life* HeldOperation::Keep(const engine::Object* result) const {
    if (result == nullptr) return nullptr;
    const std::shared_ptr<engine::Object::Life>& life = result->LifeBlock();
    if (share_ == nullptr) return nullptr;          // nothing would keep it
    if (share_->life != life) share_->life = life;  // once per operation: its result does not change
    return life.get();
}

HeldOperation::Share* HeldOperation::Share::Join(const engine::OperationHandle& operation) {
    const void* key = operation.Operation().get();
    // Without a valid operation the share stays out of the table and is freed with its last
    // holder.
    if (key == nullptr || !operation.IsValid()) return new Share{operation, nullptr, 1, false};
    auto [it, added] = Shares().try_emplace(key, nullptr);
    if (!added) {
        // The count may rise from 0 here, as a listed share outlives its requests.
        ++it->second->holders;
        return it->second;
    }
    it->second = new Share{operation, nullptr, 1, true};
    // The operation keeps itself alive through its destruction, so the share may go inside this call.
    operation.OnDestroyed([key](const engine::OperationHandle&) { Forget(key); });
    return it->second;
}

void HeldOperation::Share::Free(Share* share) {
    delete share;
}

void HeldOperation::Share::Forget(const void* operation) {
    const auto it = Shares().find(operation);
    if (it == Shares().end()) return;
    Share* share = it->second;
    // Removed while the operation is being destroyed, so a later one at the same address cannot
    // find this share. If holders remain, clearing listed leaves the freeing to the last of them.
    Shares().erase(it);
    share->listed = false;
    if (share->holders == 0) Free(share);
}

void LogCallbackError(const std::exception_ptr& error) {
    QVFramework::QVLog::Error("[AssetsManager] " + engine::ExceptionText(error) + "\n");
}

}  // namespace QV::Asset::detail
