// How scripts see LoginUtil: QV.NativeCore.LoginUtil and the listener it makes,
// QV.NativeCore.NRLoginListener.
#include "platform/login/LoginUtil.h"

#include <memory>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "platform/common/ScriptFunction.h"

namespace QV::NativeCore {

// Registers two classes in the given script environment so that scripts can pass three callbacks
// to Create, and gives them the saved login type and a version text as well.
void WrapLoginUtil(binding::LuaEnv& env) {
    // No constructor is bound here, only the three completion methods.
    binding::ClassBinder<NRLoginListener>(env, "QV.NativeCore.NRLoginListener")
        .Method("LoginComplete", &NRLoginListener::LoginComplete)
        .Method("LogoutComplete", &NRLoginListener::LogoutComplete)
        .Method("BindComplete", &NRLoginListener::BindComplete);
    // VERSION_JSON goes through two lambdas: the getter returns a copy, and the setter replaces
    // the whole text.
    binding::ClassBinder<LoginUtil>(env, "QV.NativeCore.LoginUtil")
        .StaticFunction(
            "Create",
            [](binding::LuaFunction login, binding::LuaFunction logout, binding::LuaFunction bind) {
                // Argument order matters: login, logout, bind. The first two callbacks receive a
                // LoginType before the result and text; bind receives only those last two.
                return LoginUtil::Create(
                    detail::ScriptFunction<LoginType, WLoginResult, const std::string&>(std::move(login)),
                    detail::ScriptFunction<LoginType, WLoginResult, const std::string&>(std::move(logout)),
                    detail::ScriptFunction<WLoginResult, const std::string&>(std::move(bind)));
            })
        .StaticFunction("SaveLoginType", &LoginUtil::SaveLoginType)
        .StaticFunction("GetLoginType", &LoginUtil::GetLoginType)
        .StaticProperty(
            "VERSION_JSON", [] { return LoginUtil::VERSION_JSON; },
            [](const std::string& text) { LoginUtil::VERSION_JSON = text; });
}

}  // namespace QV::NativeCore
