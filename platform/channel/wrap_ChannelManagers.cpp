// How scripts see the desktop and browser channels: QV.NativeCore.WindowsChannelManager (with its Channel
// table) and QV.NativeCore.WebGLChannelManager, each reached through Instance. The channel records stay with
// C++: nothing hands them to scripts.
#include <memory>
#include <string>
#include <utility>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "platform/channel/WebGLChannelManager.h"
#include "platform/channel/WindowsChannelManager.h"
#include "platform/common/ScriptFunction.h"
#include "platform/sdk/WsdkConfig.h"

namespace QV::NativeCore {
namespace {

struct ChannelTable {};

// The singleton as a handle that does not own it: it lives until the process ends.
template <typename T>
std::shared_ptr<T> Unowned(T& instance) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &instance);
}

}  // namespace

void WrapChannelManagers(binding::LuaEnv& env) {
    using Channel = WindowsChannelManager::Channel;
    static const std::pair<const char*, Channel> kChannels[] = {
        {"official", Channel::official}, {"qqGames", Channel::qqGames}, {"cnofficial", Channel::cnofficial}};
    binding::BindEnum<ChannelTable>(env, "QV.NativeCore.WindowsChannelManager.Channel", kChannels);

    binding::ClassBinder<WindowsChannelManager>(env, "QV.NativeCore.WindowsChannelManager")
        .StaticProperty("Instance", [] { return Unowned(WindowsChannelManager::Instance()); })
        .Property("channel", [](const WindowsChannelManager& m) { return static_cast<int32_t>(m.channel()); })
        .Method("InitChannel",
                [](WindowsChannelManager& m, const WsdkConfig& config) { m.InitChannel(config); })
        .Method("CreatePayController", [](WindowsChannelManager& m) { m.CreatePayController(); })
        .Method("GetCurrentChannelName", &WindowsChannelManager::GetCurrentChannelName)
        .Method("LoadChannelConfigFile", &WindowsChannelManager::LoadChannelConfigFile);

    binding::ClassBinder<WebGLChannelManager>(env, "QV.NativeCore.WebGLChannelManager")
        .StaticProperty("Instance", [] { return Unowned(WebGLChannelManager::Instance()); })
        // InitChannel(config, done): done(true) once the start-up completes.
        .Method(
            "InitChannel", [](WebGLChannelManager& m, const WsdkConfig& config, binding::LuaFunction done) {
                static_cast<void>(
                    [](engine::Task<bool> running, std::function<void(bool)> callback) -> engine::Task<void> {
                        const bool result = co_await running;
                        if (callback) callback(result);
                    }(m.InitChannel(config), detail::ScriptFunction<bool>(std::move(done))));
            });
}

}  // namespace QV::NativeCore
