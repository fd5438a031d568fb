#pragma once
// An event of the interface toolkit: persistent listeners (wired into the object, the ones a template
// carries) and runtime listeners added by code. Persistent ones run first; RemoveAllListeners takes the
// runtime ones only. Main thread only.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

template <typename... Args>
class UIEvent {
  public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        const int id = nextId_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    bool RemoveListener(int id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->first != id) continue;
            listeners_.erase(it);
            return true;
        }
        return false;
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    void AddPersistentListener(Listener listener) { persistent_.push_back(std::move(listener)); }
    size_t PersistentListenerCount() const { return persistent_.size(); }

    // Calls the listeners registered when the call starts: one added or removed by a listener counts from
    // the next call. A listener that throws is logged as an exception and the others still run.
    void Invoke(Args... args) {
        // Copies: a listener may change the lists or destroy the owner (and this event with it).
        const std::vector<Listener> persistent = persistent_;
        const std::vector<std::pair<int, Listener>> listeners = listeners_;
        for (const Listener& l : persistent) Run(l, args...);
        for (const auto& entry : listeners) Run(entry.second, args...);
    }

  private:
    static void Run(const Listener& listener, Args... args) {
        if (!listener) return;
        try {
            listener(args...);
        } catch (const std::exception& e) {
            Log::Exception(std::string("Exception in click listener: ") + e.what());
        } catch (...) {
            Log::Exception("Exception in click listener: unknown exception");
        }
    }

    std::vector<Listener> persistent_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace engine
