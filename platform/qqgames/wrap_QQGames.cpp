// How scripts see the game lobby: QV.NativeCore.QQGamesManager with its start, commands and pay window, and
// the channel's WorkState table. The lobby key and StartProcess, which hands the key to another program, stay
// with C++; the store is reached through WPay like every store.
#include <string>
#include <utility>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "platform/common/ScriptFunction.h"
#include "platform/qqgames/QQGamesManager.h"

namespace QV::NativeCore {
namespace {

struct WorkStateTable {};

}  // namespace

void WrapQQGames(binding::LuaEnv& env) {
    using State = QQGamesChannel::WorkState;
    static const std::pair<const char*, State> kStates[] = {{"None", State::None},
                                                            {"Connecting", State::Connecting},
                                                            {"Connected", State::Connected},
                                                            {"Disconnect", State::Disconnect}};
    binding::BindEnum<WorkStateTable>(env, "QV.NativeCore.QQGamesChannel.WorkState", kStates);

    using M = QQGamesManager;
    binding::ClassBinder<M>(env, "QV.NativeCore.QQGamesManager")
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Property("Id", [](const M& m) { return m.Id; })
        .Property("Pfkey", [](const M& m) { return m.Pfkey; })
        .Property("Port", [](const M& m) { return m.Port; })
        .Property("AppId", [](const M& m) { return m.AppId; })
        .Property("GameCode", &M::GameCode, &M::GameCode)
        .Property("GameId", &M::GameId, &M::GameId)
        // The channel's WorkState; None without a channel.
        .Property("State",
                  [](M& m) { return static_cast<int32_t>(m.Channel() ? m.Channel()->State() : State::None); })
        .Method("Initialization", &M::Initialization)
        .Method("SendCommand",
                [](M& m, const std::string& cmd, const std::string& param, const std::string& callbackCmd,
                   binding::LuaFunction callback) {
                    m.SendCommand(cmd, param, callbackCmd,
                                  detail::ScriptFunction<const std::string&>(std::move(callback)));
                })
        .Method("OpenWindow", [](M& m, const std::string& url, const std::string& caption,
                                 const std::string& param, binding::LuaFunction callback, int32_t width,
                                 int32_t height) {
            m.OpenWindow(url, caption, param, detail::ScriptFunction<const std::string&>(std::move(callback)),
                         width, height);
        });
}

}  // namespace QV::NativeCore
