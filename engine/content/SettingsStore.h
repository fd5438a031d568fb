#pragma once
// Where a settings class keeps its values: one locked copy, read and replaced whole, so a reader on another
// thread sees one load or the next, never a mix. Settings classes hold one in their .cpp and offer
// Current(), Set() (tests set their own) and Clear() (back to the defaults) over it.

#include <mutex>
#include <utility>

namespace engine {

template <typename T>
class SettingsStore {
  public:
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};  // guarded by mutex_
};

}  // namespace engine
