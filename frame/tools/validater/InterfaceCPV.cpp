/*
 * Connects the scene to its script interface through a single instance: Create loads the script
 * and stores its table, and OnDestroy drops both.
 */
#include "frame/tools/validater/InterfaceCPV.h"

#include "binding/LuaEnv.h"
#include "frame/tools/LuaMain.h"

namespace QV::Validater {

void InterfaceCPV::Create(QV::LuaMain* luaMain) {
    if (luaMain == nullptr || instance) return;
    instance = std::make_unique<InterfaceCPV>();
    instance->InitInterface(luaMain);
}

void InterfaceCPV::InitInterface(QV::LuaMain* luaMain) {
    binding::LuaEnv* env = luaMain != nullptr ? luaMain->GetLuaEnv() : nullptr;
    if (env == nullptr) return;  // a destroyed host has no interpreter to run in
    // The joined chunk calls Init on whatever require returns, and runs first so the script can
    // set up the global read next.
    env->DoString(std::string(interfaceLua) + ":Init()", "chunk");
    icpv = ICPV(env->Global().GetTable("ICPVEdit"));
}

void InterfaceCPV::OnDestroy() {
    icpv = ICPV();
    instance.reset();
}

}  // namespace QV::Validater
