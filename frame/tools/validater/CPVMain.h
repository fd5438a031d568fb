#pragma once
// The character-template validator scene's root: initialises the facade, hosts the validator scripts in a
// LuaMain and ticks both under one guard. Main thread only.

#include <memory>

#include "binding/LuaRef.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace QV {
class LuaMain;
}

namespace QV::Validater {

class CPVMain : public engine::Component {
  public:
    static constexpr const char* kMainModule = "editor/character_validater/cpv_main";

    // The live instance, else the first in the scene, else a new scene object with one.
    static CPVMain* Instance();
    // The host's script host; null before the first creation.
    static QV::LuaMain* LuaMain();
    // The same, shared: a script that holds it keeps it.
    static std::shared_ptr<QV::LuaMain> SharedLuaMain() { return luaMain; }
    // For the scripts: the host's StartGame with no late-step function; nothing without a host.
    static void StartGame(binding::LuaFunction luaStart, binding::LuaFunction luaUpdate,
                          binding::LuaFunction luaOnDestroy, binding::LuaFunction luaFixedUpdate);
    // QVFacade::UnInit().
    static void Destroy();
    engine::RoutineHandle MyStartCoroutine(engine::Routine routine) {
        return StartRoutine(std::move(routine));
    }

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    void OnQuit() override;

  private:
    static inline engine::Ref<CPVMain> instance;
    static inline std::shared_ptr<QV::LuaMain> luaMain;
};

}  // namespace QV::Validater
