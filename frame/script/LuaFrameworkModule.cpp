#include "frame/script/LuaFrameworkModule.h"

#include <algorithm>
#include <lua.hpp>

#include "frame/foundation/StageworkException.h"

namespace QV::UIFramework {
namespace {

// Identity of two referenced tables (raw, no __eq).
bool SameTable(const binding::LuaTable& a, const binding::LuaTable& b) {
    if (!a || !b || a.State() != b.State()) return false;
    lua_State* L = a.State()->L;
    binding::detail::CallScope scope(a.State());
    binding::detail::EnsureStack(L, 2);
    a.Push(L);
    b.Push(L);
    return lua_rawequal(L, -1, -2) != 0;
}

binding::LuaTable Copy(const binding::LuaTable& table) {
    lua_State* L = table.State()->L;
    binding::detail::CallScope scope(table.State());
    binding::detail::EnsureStack(L, 1);
    table.Push(L);
    return binding::LuaTable::FromStack(L, -1);
}

}  // namespace

bool LuaFrameworkModule::IsRegistered(const binding::LuaTable& table) const {
    return std::any_of(luaComponents_.begin(), luaComponents_.end(),
                       [&](const Entry& e) { return SameTable(e.table, table); });
}

void LuaFrameworkModule::AddModule(const binding::LuaTable& luaObj) {
    if (!luaObj || IsRegistered(luaObj)) return;
    binding::LuaFunction update;
    try {
        update = luaObj.GetFunction("Update");
    } catch (const binding::LuaException&) {
        // a field that is not a function counts as none
    }
    if (!update) throw QVFramework::StageworkException("LuaTable did no contains function named Update");
    luaComponents_.push_back(Entry{Copy(luaObj), std::move(update)});
}

void LuaFrameworkModule::RemoveModule(const binding::LuaTable& luaObj) {
    if (luaObj) pendingList_.push_back(Copy(luaObj));
}

void LuaFrameworkModule::Update(float elapseSeconds, float realElapseSeconds) {
    // A restart disposes the interpreter: its tables would do nothing and pile up.
    std::erase_if(luaComponents_, [](const Entry& e) { return !e.table.IsAlive(); });
    if (!pendingList_.empty()) {
        std::vector<binding::LuaTable> pending;
        pending.swap(pendingList_);
        for (const binding::LuaTable& table : pending)
            std::erase_if(luaComponents_, [&](const Entry& e) { return SameTable(e.table, table); });
    }
    // Tables added during the pass sit behind count and start with the next pass. Entries are read by index:
    // an update may add tables (the list grows) or shut the module down (the list empties).
    const size_t count = luaComponents_.size();
    for (size_t i = 0; i < count && i < luaComponents_.size(); ++i) {
        const Entry& entry = luaComponents_[i];
        entry.update.Call(entry.table, elapseSeconds, realElapseSeconds);
    }
}

void LuaFrameworkModule::Shutdown() {
    luaComponents_.clear();
}

}  // namespace QV::UIFramework
