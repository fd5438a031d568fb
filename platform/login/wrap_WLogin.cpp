// How scripts see the login component: QV.NativeCore.WLogin with its static operations, and the tables
// QV.NativeCore.LoginType, WLoginResult, WLoginContext and LoginTypeExtension.
#include "platform/login/WLogin.h"

#include <memory>
#include <string>
#include <utility>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "platform/login/LoginUtil.h"

namespace QV::NativeCore {

namespace {

// Publishes the login component to scripts as constant tables plus a class of static operations.
// Scripts take login types, results and contexts from the tables and pass them to, or compare them
// with, what the operations use. Most operations are bound straight to WLogin; the URL setup is
// asynchronous, so a small coroutine waits for it and then reports to a script callback. The empty
// structs here carry no data and serve only as distinct template arguments, one for each table.
struct LoginTypeTable {};
struct WLoginResultTable {};
struct WLoginContextTable {};

}  // namespace

void WrapWLogin(binding::LuaEnv& env) {
    using T = LoginType;
    // Each string is the key scripts see and is independent of the C++ spelling, so renaming an
    // enumerator leaves scripts working while editing a string breaks those that use it.
    static const std::pair<const char*, LoginType> kTypes[] = {{"None", T::None},
                                                               {"AutoLogin", T::AutoLogin},
                                                               {"Guest", T::Guest},
                                                               {"Facebook", T::Facebook},
                                                               {"Google", T::Google},
                                                               {"QQ", T::QQ},
                                                               {"WeChat", T::WeChat},
                                                               {"AppleId", T::AppleId},
                                                               {"MobileAuto", T::MobileAuto},
                                                               {"MobileCode", T::MobileCode},
                                                               {"Domestic", T::Domestic},
                                                               {"QQGmaes", T::QQGmaes},
                                                               {"WeChatMiniGame", T::WeChatMiniGame},
                                                               {"MiniProgram", T::MiniProgram}};
    using R = WLoginResult;
    // Values come from the enumerators, not from position: "Cancel" stands third but carries
    // whatever R::Cancel equals, so reordering rows changes no value.
    static const std::pair<const char*, WLoginResult> kResults[] = {
        {"Success", R::Success},
        {"Failed", R::Failed},
        {"Cancel", R::Cancel},
        {"NetworkRequestError", R::NetworkRequestError},
        {"ServerResponseError", R::ServerResponseError},
        {"BindInvalidThirdType", R::BindInvalidThirdType},
        {"CodePhoneGetFailed", R::CodePhoneGetFailed},
        {"CodePhoneAuthFailed", R::CodePhoneAuthFailed},
        {"CodePhoneOtherLoginWay", R::CodePhoneOtherLoginWay},
        {"CodePhoneVerifyCodeFailed", R::CodePhoneVerifyCodeFailed},
        {"NativeFailed", R::NativeFailed}};
    static const std::pair<const char*, WLoginContext> kContexts[] = {
        {"Invalid", WLoginContext::Invalid}, {"Login", WLoginContext::Login}, {"Bind", WLoginContext::Bind}};
    binding::BindEnum<LoginTypeTable>(env, "QV.NativeCore.LoginType", kTypes);
    binding::BindEnum<WLoginResultTable>(env, "QV.NativeCore.WLoginResult", kResults);
    binding::BindEnum<WLoginContextTable>(env, "QV.NativeCore.WLoginContext", kContexts);
    // The lambda fixes the parameter as exactly one LoginType.
    binding::ClassBinder<LoginTypeExtension>(env, "QV.NativeCore.LoginTypeExtension")
        .StaticFunction("ToPlatform", [](LoginType type) { return LoginTypeExtension::ToPlatform(type); });

    // Functions bound by address must not be overloaded, or the plain & expression becomes
    // ambiguous. Default arguments are not part of a function pointer's type either, so a default
    // added in WLogin does not carry through it.
    binding::ClassBinder<WLogin>(env, "QV.NativeCore.WLogin")
        .StaticFunction(
            "InitUrlsIfNeeded",
            [](binding::LuaFunction done) {
                // Shared ownership lets the callback outlive this call: the coroutine holds its
                // own reference, so when fn goes away on return while the task is still pending,
                // the count drops from two to one, not to zero.
                auto fn = std::make_shared<binding::LuaFunction>(std::move(done));
                // Task and callback are passed as parameters, not captured, because parameters are
                // kept in the coroutine's frame. Captures would live in the temporary lambda
                // object, which is destroyed at the end of this statement, possibly before the
                // wait is over.
                static_cast<void>([](engine::Task<bool> task,
                                     std::shared_ptr<binding::LuaFunction> callback) -> engine::Task<void> {
                    const bool ok = co_await task;
                    // An empty callback is skipped, so the setup can run without anyone listening.
                    // A false result is still reported, but an exception from the awaited task
                    // would leave before this line and the script would hear nothing.
                    if (*callback) callback->Call(ok);
                }(WLogin::InitUrlsIfNeeded(), fn));
            })
        .StaticFunction("InitEnv", [] { WLogin::InitEnv(); })
        .StaticFunction("GetLoginCenterUrl", &WLogin::GetLoginCenterUrl)
        // The scripts' listener is the one LoginUtil.Create makes; nil takes the listener away.
        .StaticFunction(
            "SetWLoginListener",
            [](std::shared_ptr<NRLoginListener> listener) { WLogin::SetWLoginListener(listener); })
        .StaticFunction("UseOnceQVIdForInstall", &WLogin::UseOnceQVIdForInstall)
        .StaticFunction("Login", &WLogin::Login)
        .StaticFunction("GetMobileVerifyCode", &WLogin::GetMobileVerifyCode)
        .StaticFunction("MobileVerifyCodeLogin", &WLogin::MobileVerifyCodeLogin)
        .StaticFunction("GetNextVerifyCodeTime", &WLogin::GetNextVerifyCodeTime)
        .StaticFunction("AccountIDLogin", &WLogin::AccountIDLogin)
        .StaticFunction("LocalTokenLogin", &WLogin::LocalTokenLogin)
        .StaticFunction("Bind", &WLogin::Bind)
        .StaticFunction("LoginOpenAntiDialog", &WLogin::LoginOpenAntiDialog)
        .StaticFunction("TryWindowsLogin", &WLogin::TryWindowsLogin)
        .StaticFunction("Logout", &WLogin::Logout)
        .StaticFunction("ClearLoginInfo", &WLogin::ClearLoginInfo)
        .StaticFunction("GetLoginType", &WLogin::GetLoginType)
        .StaticFunction("VisitorBindPlat", &WLogin::VisitorBindPlat);
}

}  // namespace QV::NativeCore
