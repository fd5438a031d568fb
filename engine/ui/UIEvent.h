#pragma once
// An event of the interface toolkit: persistent listeners (the calls a template carries, copied with the
// object, and ones wired in by code) and runtime listeners added by code. Persistent ones run first, the
// template's before the wired ones; RemoveAllListeners takes the runtime ones only. Main thread only.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/PersistentCall.h"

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

    // Not copied with the object: only PersistentCalls travel in templates.
    void AddPersistentListener(Listener listener) { persistent_.push_back(std::move(listener)); }
    size_t PersistentListenerCount() const { return calls_.size() + persistent_.size(); }
    const std::vector<PersistentCall>& PersistentCalls() const { return calls_; }
    void SetPersistentCalls(std::vector<PersistentCall> calls) { calls_ = std::move(calls); }

    // Calls the listeners registered when the call starts: one added or removed by a listener counts from
    // the next call. A listener that throws is logged as an exception and the others still run.
    void Invoke(Args... args) {
        // Copies: a listener may change the lists or destroy the owner (and this event with it).
        const std::vector<PersistentCall> calls = calls_;
        const std::vector<Listener> persistent = persistent_;
        const std::vector<std::pair<int, Listener>> listeners = listeners_;
        for (const PersistentCall& call : calls) Run([&] { PersistentMethods::Run(call, args...); });
        for (const Listener& l : persistent)
            if (l) Run([&] { l(args...); });
        for (const auto& entry : listeners)
            if (entry.second) Run([&] { entry.second(args...); });
    }

  private:
    template <typename Call>
    static void Run(const Call& call) {
        try {
            call();
        } catch (const std::exception& e) {
            Log::Exception(std::string("Exception in click listener: ") + e.what());
        } catch (...) {
            Log::Exception("Exception in click listener: unknown exception");
        }
    }

    std::vector<PersistentCall> calls_;
    std::vector<Listener> persistent_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

namespace json {

// An event as a template field: the array of its persistent calls, left out when there are none. Each must
// name a registered method that takes the event's arguments or none.
template <typename... Args>
struct Converter<UIEvent<Args...>> {
    static bool Omit(const UIEvent<Args...>& event) { return event.PersistentCalls().empty(); }
    static Value Write(const UIEvent<Args...>& event, Allocator& allocator) {
        return Converter<std::vector<PersistentCall>>::Write(event.PersistentCalls(), allocator);
    }
    static bool Read(const Value& json, UIEvent<Args...>& out, std::string* error) {
        std::vector<PersistentCall> calls;
        if (!Converter<std::vector<PersistentCall>>::Read(json, calls, error)) return false;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (PersistentMethods::Accepts<Args...>(calls[i])) continue;
            detail::Fail(error, "no method \"" + calls[i].method + "\" of \"" + calls[i].component +
                                    "\" takes this event's arguments");
            detail::PrependPath(error, "[" + std::to_string(i) + "]");
            return false;
        }
        out.SetPersistentCalls(std::move(calls));
        return true;
    }
};

}  // namespace json

}  // namespace engine
