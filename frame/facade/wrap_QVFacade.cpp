// How scripts see the manager facade: Init, Update, UnInit, and each manager field as an opaque value (nil
// while the field is empty). The managers bring their own script surface with their subsystems.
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
        .StaticProperty("ObjectPoolMgr", [] { return TokenOf(QVFacade::ObjectPoolMgr()); })
        .StaticProperty("PageMgr", [] { return TokenOf(QVFacade::PageMgr()); })
        .StaticProperty("WnetMgr", [] { return TokenOf(QVFacade::WnetMgr()); })
        .StaticProperty("LanguageManager", [] { return TokenOf(QVFacade::LanguageManager()); })
        .StaticProperty("ConfigAssetManager", [] { return TokenOf(QVFacade::ConfigAssetManager()); })
        .StaticProperty("CameraManager", [] { return TokenOf(QVFacade::CameraManager()); })
        .StaticProperty("Updates", [] { return TokenOf(QVFacade::Updates()); });
}

}  // namespace QV
