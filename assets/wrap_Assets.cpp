#include "assets/wrap_Assets.h"

namespace binding {
class LuaEnv;
}

namespace QV {

void WrapAddressablesManager(binding::LuaEnv& env);

void RegisterAssetsScriptClasses(binding::LuaEnv& env) {
    WrapAddressablesManager(env);
}

}  // namespace QV
