#pragma once
// The script handlers of the download facades' events, shared by their bindings.

#include <lua.hpp>

#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework {

inline bool SameFunction(const binding::LuaFunction& a, const binding::LuaFunction& b) {
    if (!a || !b || a.State() != b.State()) return false;
    lua_State* L = a.State()->L;
    a.Push(L);
    b.Push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// The actions made for one event's script handlers, so that a removal with the same function finds the
// action its addition made. One per interpreter and event.
template <typename... Args>
class ScriptHandlers {
  public:
    using Action = StageworkAction<Args...>;

    // A script error is logged: it must not stop the run that raised the event.
    template <typename Call>
    Action Add(binding::LuaFunction function, Call call) {
        auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
        Action action([fn, call](Args... args) {
            try {
                call(*fn, args...);
            } catch (const std::exception& e) {
                engine::Log::Exception(e.what());
            }
        });
        entries_.push_back({fn, action});
        return action;
    }
    // The action added last for this function, forgotten; none when there is none.
    std::optional<Action> Take(const binding::LuaFunction& function) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (!SameFunction(*it->function, function)) continue;
            Action action = it->action;
            entries_.erase(std::next(it).base());
            return action;
        }
        return std::nullopt;
    }

  private:
    struct Entry {
        std::shared_ptr<binding::LuaFunction> function;
        Action action;
    };
    std::vector<Entry> entries_;
};

}  // namespace QVFramework
