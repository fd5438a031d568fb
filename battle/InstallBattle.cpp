#include "battle/InstallBattle.h"

#include "battle/camera/CameraManager.h"
#include "battle/effect/EffectManager.h"
#include "frame/facade/QVFacade.h"

namespace QV {

void InstallBattleManagers() {
    QVFacade::Install<EffectManager>();
    QVFacade::Install<CameraManager>();
}

}  // namespace QV
