// How scripts see the shared constants: the platform word and the two load paths, nothing else.
#include "frame/base/GameConst.h"

#include <string>

#include "binding/ClassBinder.h"

namespace QV {

void WrapGameConst(binding::LuaEnv& env) {
    binding::ClassBinder<GameConst>(env, "QV.GameConst")
        .StaticFunction("GetRuntimePlatformName", [] { return GameConst::GetRuntimePlatformName(); })
        .StaticProperty("persistenceLoadPath", &GameConst::persistenceLoadPath,
                        &GameConst::SetPersistenceLoadPath)
        .StaticProperty("streamingtLoadPath", &GameConst::streamingtLoadPath,
                        &GameConst::SetStreamingtLoadPath);
}

}  // namespace QV
