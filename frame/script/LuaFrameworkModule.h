#pragma once
// Ticks script tables every frame on the foundation root, with removal deferred to the start of the next
// pass.

#include <vector>

#include "binding/LuaRef.h"
#include "frame/foundation/Singleton.h"
#include "frame/root/IStageworkComponent.h"

namespace QV::UIFramework {

// Main thread only. The singleton is the one the foundation root ticks (InstallFrame registers it with the
// root as the root starts); scripts may make their own.
class LuaFrameworkModule : public QVFramework::Singleton<LuaFrameworkModule>,
                           public QVFramework::IStageworkComponent {
  public:
    LuaFrameworkModule() = default;

    // Registers the table with its "Update" function, read once here; a table already registered is ignored.
    // Throws StageworkException when it has no "Update" function.
    void AddModule(const binding::LuaTable& luaObj);
    // Queued: the table goes at the start of the next pass, so it may remove itself from its own update.
    void RemoveModule(const binding::LuaTable& luaObj);
    // Calls fn(table, elapseSeconds, realElapseSeconds) for each table registered before the pass began; a
    // script error ends the pass and propagates. Tables of an interpreter disposed since (a restart) go.
    void Update(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    size_t Count() const { return luaComponents_.size(); }

  private:
    struct Entry {
        binding::LuaTable table;
        binding::LuaFunction update;
    };
    bool IsRegistered(const binding::LuaTable& table) const;

    std::vector<Entry> luaComponents_;  // registration order
    std::vector<binding::LuaTable> pendingList_;
};

}  // namespace QV::UIFramework
