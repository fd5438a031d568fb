/*
 * Passes one script environment through five binder functions, the catalog loader's last. The
 * binders are declared by hand here, so one whose parameters change fails at link time.
 */
#include "assets/wrap_Assets.h"

namespace binding {
class LuaEnv;
}

namespace QV::Asset {
void WrapCatalogLoader(binding::LuaEnv& env);
}

namespace QV {

void WrapAddressablesManager(binding::LuaEnv& env);
void WrapResourceManager(binding::LuaEnv& env);
void WrapResourcePrealoder(binding::LuaEnv& env);
void WrapPrefabManagerLua(binding::LuaEnv& env);

void RegisterAssetsScriptClasses(binding::LuaEnv& env) {
    WrapAddressablesManager(env);
    WrapResourceManager(env);
    WrapResourcePrealoder(env);
    WrapPrefabManagerLua(env);
    Asset::WrapCatalogLoader(env);
}

}  // namespace QV
