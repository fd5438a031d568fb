#include "frame/facade/QVUpdate.h"

#include <algorithm>

namespace QV {

namespace {
constexpr std::size_t kInitialCapacity = 16;
}

// Closes the gap between the kept entries and the rest when the pass ends, also when an entry throws.
class QVUpdate::PassGuard {
  public:
    explicit PassGuard(QVUpdate& list) : list_(list), version_(list.listVersion_) { list_.inPass_ = true; }
    ~PassGuard() {
        if (!ListReplaced() && list_.passGap_ != 0) {
            auto& slots = list_.updates_;
            const auto kept = slots.begin() + static_cast<std::ptrdiff_t>(list_.passWrite_);
            slots.erase(std::move(kept + static_cast<std::ptrdiff_t>(list_.passGap_), slots.end(), kept),
                        slots.end());
        }
        list_.passWrite_ = list_.passGap_ = 0;
        list_.inPass_ = false;
    }
    bool ListReplaced() const { return list_.listVersion_ != version_; }

  private:
    QVUpdate& list_;
    std::uint64_t version_;
};

void QVUpdate::Init() {
    updates_.clear();
    updates_.reserve(kInitialCapacity);
    NewList();
}

void QVUpdate::Destroy() {
    updates_ = {};
    NewList();
    ClearInstance();
}

void QVUpdate::NewList() {
    ++listVersion_;
    passWrite_ = passGap_ = 0;  // a running pass stops at its next step
}

void QVUpdate::AddUpdate(IUpdate* update) {
    if (update != nullptr) updates_.push_back(update);
}

void QVUpdate::Remove(IUpdate* update) {
    if (update == nullptr) return;
    // During a pass the slots in the gap are stale copies of kept entries: the listed slots are those before
    // it and those after it.
    const auto gapBegin = updates_.begin() + static_cast<std::ptrdiff_t>(passWrite_);
    auto found = std::find(updates_.begin(), gapBegin, update);
    if (found == gapBegin)
        found = std::find(gapBegin + static_cast<std::ptrdiff_t>(passGap_), updates_.end(), update);
    if (found != updates_.end()) *found = nullptr;
}

void QVUpdate::Update() {
    // A pass started from inside an entry would move the slots under the running one.
    if (inPass_) return;
    PassGuard guard(*this);
    const std::size_t passEnd = updates_.size();
    // A local for the walk; the members tell Count(), Remove() and the guard where the pass stands.
    std::size_t write = 0;
    for (std::size_t read = 0; read < passEnd; ++read) {
        IUpdate* const entry = updates_[read];
        if (entry == nullptr) {
            ++passGap_;
            continue;
        }
        updates_[write++] = entry;
        passWrite_ = write;
        entry->Update();
        if (guard.ListReplaced()) return;
    }
}

}  // namespace QV
