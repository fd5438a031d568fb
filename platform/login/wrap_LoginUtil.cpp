// How scripts see LoginUtil: QV.NativeCore.LoginUtil and the listener it makes,
// QV.NativeCore.NRLoginListener.
#include "platform/login/LoginUtil.h"

#include <memory>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"

namespace QV::NativeCore {

namespace {

// Empty for nil, so the listener drops that report.
template <typename... Args>
std::function<void(Args...)> Forward(binding::LuaFunction function) {
    if (!function) return {};
    auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
    return [fn](Args... args) { fn->Call(args...); };
}

}  // namespace

void WrapLoginUtil(binding::LuaEnv& env) {
    binding::ClassBinder<NRLoginListener>(env, "QV.NativeCore.NRLoginListener")
        .Method("LoginComplete", &NRLoginListener::LoginComplete)
        .Method("LogoutComplete", &NRLoginListener::LogoutComplete)
        .Method("BindComplete", &NRLoginListener::BindComplete);
    binding::ClassBinder<LoginUtil>(env, "QV.NativeCore.LoginUtil")
        .StaticFunction(
            "Create",
            [](binding::LuaFunction login, binding::LuaFunction logout, binding::LuaFunction bind) {
                return LoginUtil::Create(
                    Forward<LoginType, WLoginResult, const std::string&>(std::move(login)),
                    Forward<LoginType, WLoginResult, const std::string&>(std::move(logout)),
                    Forward<WLoginResult, const std::string&>(std::move(bind)));
            })
        .StaticFunction("SaveLoginType", &LoginUtil::SaveLoginType)
        .StaticFunction("GetLoginType", &LoginUtil::GetLoginType)
        .StaticProperty(
            "VERSION_JSON", [] { return LoginUtil::VERSION_JSON; },
            [](const std::string& text) { LoginUtil::VERSION_JSON = text; });
}

}  // namespace QV::NativeCore
