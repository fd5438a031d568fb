#pragma once
// The handlers of one helper event, and raising it with a pooled record that goes back to the pool
// afterwards, also when a handler throws (what it throws passes on to the caller of Update).

#include <utility>
#include <vector>

#include "download/http/AgentHelperContract.h"
#include "frame/foundation/ReferencePool.h"

namespace QVFramework::Download::detail {

template <typename Args>
class HandlerList {
  public:
    int Add(AgentHelperHandler<Args> handler) {
        const int id = nextId_++;
        handlers_.emplace_back(id, std::move(handler));
        return id;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
    }
    bool Empty() const { return handlers_.empty(); }

    // Takes over the record made by Args::Create.
    void Raise(IDownloadAgentHelper& sender, Args* record) {
        struct Return {
            Args* record;
            ~Return() { ReferencePool::Release(record); }
        } back{record};
        // A copy: a handler may add or remove handlers while they run.
        const auto handlers = handlers_;
        for (const auto& [id, handler] : handlers)
            if (handler) handler(sender, *record);
    }

  private:
    std::vector<std::pair<int, AgentHelperHandler<Args>>> handlers_;
    int nextId_ = 1;
};

}  // namespace QVFramework::Download::detail
