// How scripts see the network manager and its channels: QV.QVFacade.WnetMgr, the channel operations and the
// five listener setters. Nothing of a connection's configuration or keys is reachable: scripts choose only
// address, port, time-out and heartbeat. Bytes cross as Lua strings (8-bit clean).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "frame/facade/FacadeManagerBinding.h"
#include "net/script/WNetChannel.h"
#include "net/script/WNetManager.h"

namespace QV {

namespace {

// The channel holds the script function; it is released with the channel and, once the script environment
// is disposed, reads empty and is never called.
std::shared_ptr<binding::LuaFunction> Share(binding::LuaFunction f) {
    if (!f) return nullptr;
    return std::make_shared<binding::LuaFunction>(std::move(f));
}

WNetChannel::Callback NoArguments(binding::LuaFunction f) {
    auto fn = Share(std::move(f));
    if (!fn) return {};
    return [fn] { fn->Call(); };
}

}  // namespace

void WrapWNetManager(binding::LuaEnv& env) {
    binding::ClassBinder<WNetChannel>(env, "QV.WNetChannel")
        .Method("ConnectWithDomainName", &WNetChannel::ConnectWithDomainName)
        .Method("ConnectWithDomainNameAsync", &WNetChannel::ConnectWithDomainNameAsync)
        .Method("Connect", &WNetChannel::Connect)
        .Method("Send",
                [](WNetChannel& channel, std::string_view bytes, std::uint8_t group, std::uint8_t cmd) {
                    channel.Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                 group, cmd);
                })
        .Method("Close", &WNetChannel::Close)
        .Method("LastConnectStatusIsTryOrConnect", &WNetChannel::LastConnectStatusIsTryOrConnect)
        .Property("ConnectId", [](const WNetChannel& channel) { return channel.ConnectId(); })
        .Method("AddLuaOnConnectedListener",
                [](WNetChannel& channel, binding::LuaFunction f) {
                    channel.AddLuaOnConnectedListener(NoArguments(std::move(f)));
                })
        .Method("AddLuaOnDisconnectListener",
                [](WNetChannel& channel, binding::LuaFunction f) {
                    channel.AddLuaOnDisconnectListener(NoArguments(std::move(f)));
                })
        .Method("AddLuaOnReconnectingListener",
                [](WNetChannel& channel, binding::LuaFunction f) {
                    channel.AddLuaOnReconnectingListener(NoArguments(std::move(f)));
                })
        .Method(
            "AddLuaOnReceiveListener",
            [](WNetChannel& channel, binding::LuaFunction f) {
                auto fn = Share(std::move(f));
                if (!fn) return channel.AddLuaOnReceiveListener({});
                channel.AddLuaOnReceiveListener([fn](int group, int cmd, std::span<const std::uint8_t> data) {
                    fn->Call(group, cmd,
                             std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
                });
            })
        .Method("AddLuaOnErrorListener", [](WNetChannel& channel, binding::LuaFunction f) {
            auto fn = Share(std::move(f));
            if (!fn) return channel.AddLuaOnErrorListener({});
            channel.AddLuaOnErrorListener(
                [fn](int code, const std::string& message) { fn->Call(code, message); });
        });

    binding::ClassBinder<WNetManager> manager(env, "QV.WNetManager");
    manager.Method("CreateSocketChannel", &WNetManager::CreateSocketChannel)
        .Method("DestroySocketChannel", &WNetManager::DestroySocketChannel)
        .Property("RoleId", &WNetManager::RoleId, &WNetManager::SetRoleId);
    BindFacadeField(env, manager, "WnetMgr");
}

}  // namespace QV
