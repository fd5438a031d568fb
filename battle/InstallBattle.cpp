/*
 * Installs the effect manager and then the camera manager by type; both arguments are ignored and
 * the result is true.
 */
#include "battle/InstallBattle.h"

#include "battle/camera/CameraManager.h"
#include "battle/effect/EffectManager.h"
#include "frame/facade/QVFacade.h"

namespace QV {

bool InstallBattle(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    QVFacade::Install<EffectManager>();
    QVFacade::Install<CameraManager>();
    return true;
}

}  // namespace QV
