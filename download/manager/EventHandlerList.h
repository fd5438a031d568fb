#pragma once
// A multicast event of the download layer: handlers called in the order added, a handler removed by an
// equal action (the last one added goes first). A call works on the list as it was when the call began, so
// a handler may add or remove handlers, itself included. Not locked: its owner serialises the calls.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "frame/foundation/StageworkAction.h"

namespace QVFramework::Download {

template <typename... Args>
class EventHandlerList {
  public:
    using Handler = StageworkAction<Args...>;

    // An empty handler is ignored.
    void Add(Handler handler) {
        if (!handler) return;
        auto next = std::make_shared<std::vector<Handler>>(handlers_ ? *handlers_ : std::vector<Handler>());
        next->push_back(std::move(handler));
        handlers_ = std::move(next);
    }
    void Remove(const Handler& handler) {
        if (!handlers_) return;
        const auto found = std::find(handlers_->rbegin(), handlers_->rend(), handler);
        if (found == handlers_->rend()) return;
        auto next = std::make_shared<std::vector<Handler>>(*handlers_);
        next->erase(next->begin() + (std::distance(found, handlers_->rend()) - 1));
        handlers_ = next->empty() ? nullptr : std::move(next);
    }
    void Clear() { handlers_.reset(); }
    bool Empty() const { return handlers_ == nullptr; }

    // A throwing handler ends the call; the exception goes on to the caller.
    void Invoke(Args... args) const {
        const std::shared_ptr<const std::vector<Handler>> snapshot = handlers_;
        if (!snapshot) return;
        for (const Handler& handler : *snapshot) handler(args...);
    }

  private:
    std::shared_ptr<const std::vector<Handler>> handlers_;
};

}  // namespace QVFramework::Download
