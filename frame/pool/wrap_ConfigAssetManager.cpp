// How scripts see the display table: QV.QVFacade.ConfigAssetManager.
#include "frame/pool/ConfigAssetManager.h"

#include <functional>

#include "binding/ClassBinder.h"
#include "frame/facade/FacadeManagerBinding.h"

namespace QV {

void WrapConfigAssetManager(binding::LuaEnv& env) {
    using M = ConfigAssetManager;
    binding::ClassBinder<M> manager(env, "QV.ConfigAssetManager");
    // Only these two methods are bound here; a further member needs its own Method call on this
    // binder before scripts can use it.
    manager.Method("LoadDisplay", &M::LoadDisplay).Method("GetAssetPath", &M::GetAssetPath);
    BindFacadeField(env, manager, "ConfigAssetManager");
}

}  // namespace QV
