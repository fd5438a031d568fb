// How scripts see the tool host and the validator scene root. A host made by a script (QV.LuaMain()) is
// the script's; the validator's host is shared with its scene root.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "frame/tools/LuaMain.h"
#include "frame/tools/validater/CPVMain.h"

namespace QV {

namespace {

// A host's interpreter as scripts hold it: it runs chunks until that interpreter is closed (a host closes
// the one it replaces or drops a frame later), and keeps neither the host nor the interpreter alive.
class HostLuaEnv {
  public:
    explicit HostLuaEnv(std::weak_ptr<binding::LuaEnv> env) : env_(std::move(env)) {}

    // Errors of the chunk reach the calling script.
    void DoString(const std::string& chunk, const std::optional<std::string>& chunkName) const {
        Env()->DoString(chunk, chunkName.value_or("chunk"));
    }
    void Tick() const { Env()->Tick(); }
    bool IsDisposed() const {
        const std::shared_ptr<binding::LuaEnv> env = env_.lock();
        return env == nullptr || env->IsDisposed();
    }

  private:
    std::shared_ptr<binding::LuaEnv> Env() const {
        std::shared_ptr<binding::LuaEnv> env = env_.lock();
        if (env == nullptr || env->IsDisposed()) throw std::runtime_error("the interpreter is closed");
        return env;
    }
    std::weak_ptr<binding::LuaEnv> env_;
};

}  // namespace

void WrapLuaMain(binding::LuaEnv& env) {
    binding::ClassBinder<HostLuaEnv>(env, "binding.LuaEnv")
        .Method("DoString", &HostLuaEnv::DoString)
        .Method("Tick", &HostLuaEnv::Tick)
        .Property("IsDisposed", &HostLuaEnv::IsDisposed);

    binding::ClassBinder<LuaMain>(env, "QV.LuaMain")
        .Constructor<>()
        .Method("InitLuaEnv", &LuaMain::InitLuaEnv)
        .Method("GetLuaEnv",
                [](const LuaMain& host) -> std::optional<HostLuaEnv> {
                    std::shared_ptr<binding::LuaEnv> current = host.SharedLuaEnv();
                    if (current == nullptr) return std::nullopt;
                    return HostLuaEnv(current);
                })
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
        .StaticProperty("LuaMain", [] { return Validater::CPVMain::SharedLuaMain(); })
        .StaticFunction("StartGame",
                        [](binding::LuaFunction start, binding::LuaFunction update,
                           binding::LuaFunction onDestroy, binding::LuaFunction fixedUpdate) {
                            Validater::CPVMain::StartGame(std::move(start), std::move(update),
                                                          std::move(onDestroy), std::move(fixedUpdate));
                        })
        .StaticFunction("Destroy", &Validater::CPVMain::Destroy);
}

}  // namespace QV
