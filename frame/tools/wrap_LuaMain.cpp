// How scripts see the tool host and the validator scene root.
#include "binding/ClassBinder.h"
#include "frame/tools/LuaMain.h"
#include "frame/tools/validater/CPVMain.h"

namespace QV {

void WrapLuaMain(binding::LuaEnv& env) {
    binding::ClassBinder<LuaMain>(env, "QV.LuaMain")
        .Method("Start", &LuaMain::Start)
        .Method("StartGame",
                [](LuaMain& host, binding::LuaFunction start, binding::LuaFunction update,
                   binding::LuaFunction onDestroy, binding::LuaFunction fixedUpdate,
                   binding::LuaFunction lateUpdate) {
                    host.StartGame(std::move(start), std::move(update), std::move(onDestroy),
                                   std::move(fixedUpdate), std::move(lateUpdate));
                })
        .Method("Update", &LuaMain::Update)
        .Method("FixedUpdate", &LuaMain::FixedUpdate)
        .Method("LateUpdate", &LuaMain::LateUpdate)
        .Method("Destroy", &LuaMain::Destroy)
        .Property("gcInterv", &LuaMain::gcInterv)
        .Property("lastGCTime", &LuaMain::lastGCTime)
        .Property("isStart", &LuaMain::isStart);

    binding::ClassBinder<Validater::CPVMain>(env, "QV.Validater.CPVMain")
        .StaticProperty("Instance", [] { return Validater::CPVMain::Instance(); })
        .StaticFunction("StartGame",
                        [](binding::LuaFunction start, binding::LuaFunction update,
                           binding::LuaFunction onDestroy, binding::LuaFunction fixedUpdate) {
                            Validater::CPVMain::StartGame(std::move(start), std::move(update),
                                                          std::move(onDestroy), std::move(fixedUpdate));
                        })
        .StaticFunction("Destroy", &Validater::CPVMain::Destroy);
}

}  // namespace QV
