// How scripts see the manager facade: Init, Update, UnInit and the manager fields. A manager with a script
// surface is the value of its field, bound by its own wrap through BindFacadeField (the frame's pool, display
// and font managers beside them, the others by their libraries, registered after this); until then, and for
// the managers without one, the field reads as an opaque value (nil while the field is empty).
#include "frame/facade/QVFacade.h"

#include <optional>

#include "binding/ClassBinder.h"

namespace QV {

namespace {

// Stands for a present manager. It holds nothing, so a script keeping one past UnInit holds nothing stale.
struct ManagerToken {};

template <typename T>
std::optional<ManagerToken> TokenOf(T* manager) {
    if (manager == nullptr) return std::nullopt;
    return ManagerToken{};
}

}  // namespace

void WrapQVFacade(binding::LuaEnv& env) {
    binding::ClassBinder<ManagerToken>(env, "QV.ManagerBase");
    binding::ClassBinder<QVFacade>(env, "QV.QVFacade")
        .StaticFunction("Init", &QVFacade::Init)
        .StaticFunction("Update", &QVFacade::Update)
        .StaticFunction("UnInit", &QVFacade::UnInit)
        .StaticProperty("ResMgr", [] { return TokenOf(QVFacade::ResMgr()); })
        .StaticProperty("ResPreloader", [] { return TokenOf(QVFacade::ResPreloader()); })
        .StaticProperty("EffMgr", [] { return TokenOf(QVFacade::EffMgr()); })
        .StaticProperty("PageMgr", [] { return TokenOf(QVFacade::PageMgr()); })
        .StaticProperty("WnetMgr", [] { return TokenOf(QVFacade::WnetMgr()); })
        .StaticProperty("CameraManager", [] { return TokenOf(QVFacade::CameraManager()); })
        .StaticProperty("Updates", [] { return TokenOf(QVFacade::Updates()); });
}

}  // namespace QV
