/*
 * Holds the waiting record texts of each strategy between the threads that report them and the
 * core thread that takes them. Producers push under the queue mutex and publish the new size in an
 * atomic count, which lets the consumer skip the lock when nothing waits. The entity being
 * uploaded has a reader-writer lock of its own, independent of the queue.
 */
#include "net/log/Strategy.h"

#include <cassert>

namespace QV::Log {

void Strategy::Initialization(LogSendStrategy category) {
    category_ = category;
    tableName_ = std::string(LogSendStrategyName(category));
    maxDbDataCount_ = category == LogSendStrategy::Send ? 400 : 200;
}

bool Strategy::Enqueue(std::string json) {
    std::lock_guard lock(queueMutex_);
    // Tested under the same lock as the push, so concurrent reporters cannot overshoot: at a cap
    // of 200, the 200th text enters at size 199 and the next is refused.
    if (static_cast<int>(pendingLogQueue_.size()) >= maxDbDataCount_) return false;
    pendingLogQueue_.push_back(std::move(json));
    pendingCount_.store(static_cast<int>(pendingLogQueue_.size()), std::memory_order_release);
    return true;
}

void Strategy::EnqueueUncapped(std::string json) {
    std::lock_guard lock(queueMutex_);
    pendingLogQueue_.push_back(std::move(json));
    pendingCount_.store(static_cast<int>(pendingLogQueue_.size()), std::memory_order_release);
}

bool Strategy::TryDequeue(std::string& json) {
    // A text pushed just after this read is left for the next call.
    if (pendingCount_.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard lock(queueMutex_);
    if (pendingLogQueue_.empty()) return false;
    json = std::move(pendingLogQueue_.front());
    pendingLogQueue_.pop_front();
    pendingCount_.store(static_cast<int>(pendingLogQueue_.size()), std::memory_order_release);
    return true;
}

std::deque<std::string> Strategy::TakePending() {
    std::deque<std::string> taken;
    if (pendingCount_.load(std::memory_order_acquire) == 0) return taken;
    std::lock_guard lock(queueMutex_);
    taken.swap(pendingLogQueue_);
    pendingCount_.store(0, std::memory_order_release);
    return taken;
}

std::optional<TableEntity> Strategy::CurrentEntity() const {
    std::shared_lock lock(entityLock_);
    return currentEntity_;
}

void Strategy::SetCurrentEntity(std::optional<TableEntity> entity) {
    std::unique_lock lock(entityLock_);
    currentEntity_ = std::move(entity);
}

StrategyTable::StrategyTable() {
    for (int i = 0; i < kStrategyCount; ++i)
        strategies_[static_cast<size_t>(i)].Initialization(static_cast<LogSendStrategy>(i));
}

size_t StrategyTable::Index(LogSendStrategy strategy) {
    // Checked only in builds with assertions; an unverified number belongs in Get, which answers
    // null.
    assert(IsStrategyCategory(static_cast<int>(strategy)));
    return static_cast<size_t>(strategy);
}

Strategy* StrategyTable::Get(int category) {
    return IsStrategyCategory(category) ? &strategies_[static_cast<size_t>(category)] : nullptr;
}

void StrategyTable::SetUrl(std::string_view url) {
    for (Strategy& strategy : strategies_) strategy.SetUrl(std::string(url));
}

}  // namespace QV::Log
