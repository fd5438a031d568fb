// How scripts see the build settings: every field readable and writable, and SetUrls.
#include "frame/app/GameConfigs.h"

#include "binding/ClassBinder.h"

namespace QV {

void WrapGameConfigs(binding::LuaEnv& env) {
    binding::ClassBinder<GameConfigs>(env, "QV.GameConfigs")
        .Constructor<>()
        .Property("enableHotUpdate", &GameConfigs::enableHotUpdate)
        .Property("enableRelease", &GameConfigs::enableRelease)
        .Property("enableBattleLog", &GameConfigs::enableBattleLog)
        .Property("gameChannel", &GameConfigs::gameChannel)
        .Property("domains", &GameConfigs::domains)  // a copy each way: the record is a value
        .Method("SetUrls", &GameConfigs::SetUrls);
}

}  // namespace QV
