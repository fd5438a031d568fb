#include "assets/assetstools/detail/ResultDelivery.h"

#include <cassert>
#include <string>
#include <utility>

#include "engine/core/ExceptionText.h"
#include "frame/log/QVLog.h"

namespace QV::Asset::detail {

void PendingIds::Add(int64_t id) {
    assert(id >= next_);
    if (head_ == words_.size()) {
        words_.clear();
        head_ = 0;
        base_ = id - id % 64;
    }
    const auto word = static_cast<size_t>(static_cast<uint64_t>(id - base_) / 64);
    while (words_.size() - head_ <= word) words_.push_back(0);
    words_[head_ + word] |= uint64_t{1} << (static_cast<uint64_t>(id - base_) % 64);
    next_ = id + 1;
}

void PendingIds::DropIdleWords() {
    // The last word stays while ids may still be added to it.
    while (head_ < words_.size() && words_[head_] == 0 &&
           (words_.size() - head_ > 1 || next_ - base_ >= 64)) {
        ++head_;
        base_ += 64;
    }
    if (head_ >= 64 && head_ * 2 >= words_.size()) {
        words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

Subscription Subscription::Make() {
    Subscription subscription;
    if (freeFlags_ != nullptr) {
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

void LogCallbackError(const std::exception_ptr& error) {
    QVFramework::QVLog::Error("[AssetsManager] " + engine::ExceptionText(error) + "\n");
}

}  // namespace QV::Asset::detail
