// How scripts see the SDK facade: QV.NativeCore.Wsdk with its records, its name classes and the login
// centre's records. The awaitable operations take an optional callback that gets the result (scripts cannot
// await); their callback forms answer the same way.
#include "platform/sdk/Wsdk.h"

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"

namespace QV::NativeCore {

namespace {

using Action = QVFramework::StageworkAction<const std::string&>;

// What one Subscribe call leaves behind. The Action wraps the Lua function in a new C++ closure,
// so a later Unsubscribe cannot build an equal one; it needs the action stored here, found by name
// and function.
struct Subscription {
    std::string name;
    std::shared_ptr<binding::LuaFunction> function;
    Action action;
};

// One list per interpreter: Unsubscribe finds the action that Subscribe made for the same function.
struct Subscriptions {
    // In the order of subscribing, which decides which of two equal subscriptions goes first.
    std::vector<Subscription> items;
};

// Puts both functions on the Lua stack and compares them by identity, without metamethods. Two
// closures made from the same source text are different functions here. Both values are popped
// again, so the stack ends as it began.
bool SameFunction(lua_State* L, const binding::LuaFunction& a, const binding::LuaFunction& b) {
    a.Push(L);
    b.Push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Makes a C++ callback from a Lua function. Without a Lua function the result is an empty
// std::function, which the receiver can test, as Finish does.
template <typename T>
std::function<void(const T&)> Callback(binding::LuaFunction function) {
    if (!function) return {};
    // Copies of the std::function share this one Lua function, which lives until the last copy is
    // gone.
    auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
    return [fn](const T& value) { fn->Call(value); };
}

// Waits for the task and hands its result to the Lua function. This is the shared path of the
// bindings whose Wsdk operation gives back a task.
template <typename T>
void Finish(engine::Task<T> task, binding::LuaFunction function) {
    // The lambda captures nothing on purpose of lifetime: it is a temporary and is gone once this
    // statement ends, while the coroutine may still be waiting. Task and callback are parameters,
    // which are moved into the coroutine's own frame and live as long as it does. The outer task
    // is discarded, so nobody waits for it.
    static_cast<void>(
        [](engine::Task<T> running, std::function<void(const T&)> callback) -> engine::Task<void> {
            // The task is awaited even without a callback, so leaving the callback out drops only
            // the answer.
            T result = co_await running;
            if (callback) callback(result);
        }(std::move(task), Callback<T>(std::move(function))));
}

}  // namespace

// Registers the records first, then the facade, then the classes that hold only names. The
// subscription list is made once per call and shared by the Subscribe and Unsubscribe closures, so
// it lives as long as either of them.
void WrapWsdk(binding::LuaEnv& env) {
    auto subscriptions = std::make_shared<Subscriptions>();
    lua_State* L = env.State();
    // Scripts see the two enums as integers. The setters turn any number but 0 into 1, so 5 is
    // stored as 1 and a script cannot store a value outside the enum, which FromJson would refuse.
    // loginCenterUrl and sessionId are given a getter only, unlike the other fields.
    binding::ClassBinder<WsdkConfig>(env, "QV.NativeCore.WsdkConfig")
        .Constructor<>()
        .Property(
            "environment", [](const WsdkConfig& c) { return static_cast<int>(c.environment); },
            [](WsdkConfig& c, int v) { c.environment = static_cast<WsdkEnvironment>(v != 0 ? 1 : 0); })
        .Property("loginCenterUrl", [](const WsdkConfig& c) { return c.loginCenterUrl; })
        .Property("gameCode", &WsdkConfig::gameCode)
        .Property("gameName", &WsdkConfig::gameName)
        .Property("language", &WsdkConfig::language)
        .Property(
            "area", [](const WsdkConfig& c) { return static_cast<int>(c.area); },
            [](WsdkConfig& c, int v) { c.area = static_cast<Dns::DnsArea>(v != 0 ? 1 : 0); })
        .Property("vsn", &WsdkConfig::vsn)
        .Property("channel", &WsdkConfig::channel)
        .Property("sessionId", [](const WsdkConfig& c) { return c.sessionId; })
        .Method("ToJson", &WsdkConfig::ToJson);
    // The ten fields are texts, level and vip included. SetOptional appends and does not look for
    // an earlier entry: two calls with one key leave two entries, both of which ToJson writes.
    binding::ClassBinder<RoleInfo>(env, "QV.NativeCore.RoleInfo")
        .Constructor<>()
        .Property("accountId", &RoleInfo::accountId)
        .Property("sid", &RoleInfo::sid)
        .Property("serverName", &RoleInfo::serverName)
        .Property("userId", &RoleInfo::userId)
        .Property("userName", &RoleInfo::userName)
        .Property("level", &RoleInfo::level)
        .Property("vip", &RoleInfo::vip)
        .Property("token", &RoleInfo::token)
        .Property("avatar", &RoleInfo::avatar)
        .Property("sessionId", &RoleInfo::sessionId)
        .Method("SetOptional", [](RoleInfo& r, const std::string& key,
                                  const std::string& value) { r.optional.emplace_back(key, value); })
        .Method("ToJson", &RoleInfo::ToJson);
    // A record that scripts only read: it has no constructor here and its properties have getters
    // only. The script name is errno, while the C++ member carries an underscore because errno is
    // a macro in C and C++.
    binding::ClassBinder<RspFullCfg>(env, "QV.NativeCore.RspFullCfg")
        .Property("errno", [](const RspFullCfg& c) { return c.errno_; })
        .Property("errmsg", [](const RspFullCfg& c) { return c.errmsg; })
        .Property("cluster_type", [](const RspFullCfg& c) { return c.cluster_type; })
        .Property("cluster_addr", [](const RspFullCfg& c) { return c.cluster_addr; })
        .Property("wgate_addr", [](const RspFullCfg& c) { return c.wgate_addr; })
        .Property("wpay_addr", [](const RspFullCfg& c) { return c.wpay_addr; })
        .Method("ToJson", &RspFullCfg::ToJson);
    // Only the status pair has properties; the rest of the answer is reached through the text of
    // ToJson.
    binding::ClassBinder<RspServers>(env, "QV.NativeCore.RspServers")
        .Property("errno", [](const RspServers& c) { return c.errno_; })
        .Property("errmsg", [](const RspServers& c) { return c.errmsg; })
        .Method("ToJson", &RspServers::ToJson);
    binding::ClassBinder<RspNotice>(env, "QV.NativeCore.RspNotice")
        .Property("errno", [](const RspNotice& c) { return c.errno_; })
        .Property("errmsg", [](const RspNotice& c) { return c.errmsg; })
        .Property("notice", [](const RspNotice& c) { return c.notice; })
        .Method("ToJson", &RspNotice::ToJson);
    // Functions whose signature suits scripts are bound directly. The others go through a lambda
    // that adapts the arguments: a missing text gets a default, a bare language becomes the update
    // record, and a Lua function becomes a C++ callback.
    binding::ClassBinder<Wsdk>(env, "QV.NativeCore.Wsdk")
        .StaticProperty("InitCallback", [] { return std::string(Wsdk::InitCallback); })
        .StaticProperty("ApplicationDataFileName", [] { return std::string(Wsdk::ApplicationDataFileName); })
        .StaticProperty("SocialService", [] { return std::string(Wsdk::SocialService); })
        .StaticProperty("RnService", [] { return std::string(Wsdk::RnService); })
        .StaticFunction("Init",
                        [](const WsdkConfig& config, binding::LuaFunction done) {
                            // The call returns to the script at this point with no value; the bool
                            // arrives through `done`, if one was given.
                            Finish<bool>(Wsdk::Init(config), std::move(done));
                        })
        .StaticFunction("InitForLua", &Wsdk::InitForLua)
        .StaticFunction("UpdateInitData",
                        [](const std::string& language) { Wsdk::UpdateInitData({language}); })
        .StaticFunction("UpdateWsdkInfo", &Wsdk::UpdateWsdkInfo)
        .StaticFunction("InitTaskLoop", &Wsdk::InitTaskLoop)
        .StaticFunction("CallService",
                        [](const std::string& action, const std::optional<std::string>& args) {
                            // The argument text may be left out by the script; the facade then
                            // gets an empty text.
                            Wsdk::CallService(action, args.value_or(""));
                        })
        .StaticFunction("CallFunction",
                        [](const std::string& action, const std::optional<std::string>& args) {
                            // Unlike CallService, this one hands the facade's answer straight back
                            // to the script.
                            return Wsdk::CallFunction(action, args.value_or(""));
                        })
        .StaticFunction("Subscribe",
                        [subscriptions](const std::string& name, binding::LuaFunction observer) {
                            // The function is shared by the action and by the list entry: the
                            // action calls it, and the entry keeps it for the comparison in
                            // Unsubscribe.
                            auto fn = std::make_shared<binding::LuaFunction>(std::move(observer));
                            Action action([fn](const std::string& text) { fn->Call(text); });
                            Wsdk::Subscribe(name, action);
                            // The same action that went to the facade is kept. Subscribing one
                            // function twice under one name adds two entries, each to be removed
                            // by its own Unsubscribe.
                            subscriptions->items.push_back({name, fn, action});
                        })
        .StaticFunction("Unsubscribe",
                        [subscriptions, L](const std::string& name, binding::LuaFunction observer) {
                            auto& items = subscriptions->items;
                            for (auto it = items.begin(); it != items.end(); ++it) {
                                // Name and function must both match. The name is compared first,
                                // so the Lua stack is touched only for entries of that name.
                                if (it->name != name || !SameFunction(L, *it->function, observer)) continue;
                                Wsdk::Unsubscribe(name, it->action);
                                // Erasing makes the iterator invalid, so the loop must end here.
                                // One call thus removes one subscription, the oldest that matches;
                                // when nothing matches, the call does nothing.
                                items.erase(it);
                                return;
                            }
                        })
        .StaticFunction("Release", &Wsdk::Release)
        .StaticFunction("RoleCreated", &Wsdk::RoleCreated)
        .StaticFunction("RoleEnterGame", &Wsdk::RoleEnterGame)
        .StaticFunction("RoleLevelUp", &Wsdk::RoleLevelUp)
        .StaticFunction("RoleCreatedForLua", &Wsdk::RoleCreatedForLua)
        .StaticFunction("RoleEnterGameForLua", &Wsdk::RoleEnterGameForLua)
        .StaticFunction("RoleLevelUpForLua", &Wsdk::RoleLevelUpForLua)
        .StaticFunction("RequestLoginCenter",
                        [](binding::LuaFunction response, int retryCount, int timeout) {
                            // The closure shares ownership of the function, which must outlast
                            // this call because the response may come later.
                            auto fn = std::make_shared<binding::LuaFunction>(std::move(response));
                            Wsdk::RequestLoginCenter(
                                [fn](bool success, const std::string& text) {
                                    // The script may have passed no function, and the test is made
                                    // when the response comes. The request is made either way.
                                    if (*fn) fn->Call(success, text);
                                },
                                retryCount, timeout);
                        })
        .StaticFunction("GetLoginCenterFullConfig",
                        [](int serverId, binding::LuaFunction done) {
                            // The result is a shared pointer to a constant record, so the record
                            // itself is not copied on its way to the callback.
                            Finish<std::shared_ptr<const RspFullCfg>>(
                                Wsdk::GetLoginCenterFullConfig(serverId), std::move(done));
                        })
        .StaticFunction("GetLoginCenterFullConfigCallback",
                        [](int serverId, binding::LuaFunction done) {
                            // The same call as GetLoginCenterFullConfig above; a change to one of
                            // the two bindings has to be made in the other as well. The server
                            // list and notice pairs below are built alike.
                            Finish<std::shared_ptr<const RspFullCfg>>(
                                Wsdk::GetLoginCenterFullConfig(serverId), std::move(done));
                        })
        .StaticFunction(
            "GetServerList",
            [](binding::LuaFunction done) { Finish<RspServers>(Wsdk::GetServerList(), std::move(done)); })
        .StaticFunction(
            "GetServerListCallback",
            [](binding::LuaFunction done) { Finish<RspServers>(Wsdk::GetServerList(), std::move(done)); })
        .StaticFunction("GetNotice",
                        [](int language, const std::optional<std::string>& md5, binding::LuaFunction done) {
                            // md5 is passed on as an optional, so the facade can tell a missing
                            // one from an empty one.
                            Finish<RspNotice>(Wsdk::GetNotice(language, md5), std::move(done));
                        })
        .StaticFunction("GetNoticeCallback",
                        [](int language, const std::optional<std::string>& md5, binding::LuaFunction done) {
                            Finish<RspNotice>(Wsdk::GetNotice(language, md5), std::move(done));
                        })
        .StaticFunction(
            "GetVsnConfig",
            [](std::shared_ptr<RspFullCfg> cfg) { return Wsdk::VsnToJson(Wsdk::GetVsnConfig(cfg.get())); })
        .StaticFunction("RequestVsn",
                        [](int serverId, binding::LuaFunction callback, int retryCount, float timeout) {
                            // Here the timeout is a float, while RequestLoginCenter above takes an
                            // integer.
                            auto fn = std::make_shared<binding::LuaFunction>(std::move(callback));
                            Wsdk::RequestVsn(
                                serverId,
                                [fn](std::shared_ptr<Wsdk::RspVsn> record) {
                                    // The record goes to the script as an object; RequestVsnForLua
                                    // below delivers a text instead.
                                    if (*fn) fn->Call(record);
                                },
                                retryCount, timeout);
                        })
        .StaticFunction("RequestVsnForLua",
                        [](int serverId, binding::LuaFunction callback, int retryCount, float timeout) {
                            // Without a Lua function the facade receives an empty std::function
                            // here, not a closure that tests for itself as in RequestVsn.
                            Wsdk::RequestVsnForLua(serverId, Callback<std::string>(std::move(callback)),
                                                   retryCount, timeout);
                        })
        .StaticFunction("GetUrlEtagWrap",
                        [](const std::string& url, binding::LuaFunction done) {
                            // The result is optional, so the callback can be called without a
                            // text.
                            Finish<std::optional<std::string>>(Wsdk::GetUrlEtagWrap(url), std::move(done));
                        })
        .StaticFunction("GetApplicationIdentifier", &Wsdk::GetApplicationIdentifier)
        .StaticFunction("GetApplicationVersion", &Wsdk::GetApplicationVersion)
        .StaticFunction("GetAccountID", &Wsdk::GetAccountID)
        .StaticProperty("WsdkInfoJson", [] { return Wsdk::WsdkInfoJson(); })
        .StaticProperty("RoleInfoJson", [] { return Wsdk::RoleInfoJson(); })
        .StaticProperty("LoginCenterConfig", [] { return Wsdk::LoginCenterConfig(); })
        .StaticProperty("RspFullCfg", [] {
            // Each read gives the script a fresh copy of the stored record, so the stored one
            // cannot be changed through it. The copy is also not const, which is the pointer type
            // that GetVsnConfig above takes. With nothing stored the result is a null pointer.
            auto cfg = Wsdk::StoredRspFullCfg();
            return cfg ? std::make_shared<RspFullCfg>(*cfg) : std::shared_ptr<RspFullCfg>();
        });
    // From here on the classes carry only names as static properties, with no constructor. Each
    // getter builds a std::string from the C++ constant, so scripts use the same names as the
    // native code without spelling them out.
    binding::ClassBinder<Wsdk::Login>(env, "QV.NativeCore.Wsdk.Login")
        .StaticProperty("LoginBegin", [] { return std::string(Wsdk::Login::LoginBegin); })
        .StaticProperty("LoginOut", [] { return std::string(Wsdk::Login::LoginOut); });
    binding::ClassBinder<Wsdk::LoginCallback>(env, "QV.NativeCore.Wsdk.LoginCallback")
        .StaticProperty("LoginOutAntiTimeOut",
                        [] { return std::string(Wsdk::LoginCallback::LoginOutAntiTimeOut); })
        .StaticProperty("LoginOpenAntiDialogCallback",
                        [] { return std::string(Wsdk::LoginCallback::LoginOpenAntiDialogCallback); });
    // IsRedPoint exists here and in SocialCallback below. They are separate constants of separate
    // classes, so a script has to pick the right class and not only the right name.
    binding::ClassBinder<Wsdk::Social>(env, "QV.NativeCore.Wsdk.Social")
        .StaticProperty("Open", [] { return std::string(Wsdk::Social::Open); })
        .StaticProperty("IsRedPoint", [] { return std::string(Wsdk::Social::IsRedPoint); });
    binding::ClassBinder<Wsdk::SocialCallback>(env, "QV.NativeCore.Wsdk.SocialCallback")
        .StaticProperty("Close", [] { return std::string(Wsdk::SocialCallback::Close); })
        .StaticProperty("IsRedPoint", [] { return std::string(Wsdk::SocialCallback::IsRedPoint); });
    binding::ClassBinder<Wsdk::Customer>(env, "QV.NativeCore.Wsdk.Customer").StaticProperty("Open", [] {
        return std::string(Wsdk::Customer::Open);
    });
    binding::ClassBinder<Wsdk::CustomerCallback>(env, "QV.NativeCore.Wsdk.CustomerCallback")
        .StaticProperty("Close", [] { return std::string(Wsdk::CustomerCallback::Close); })
        .StaticProperty("IsRedPoint", [] { return std::string(Wsdk::CustomerCallback::IsRedPoint); });
    binding::ClassBinder<Wsdk::Chat>(env, "QV.NativeCore.Wsdk.Chat")
        .StaticProperty("Open", [] { return std::string(Wsdk::Chat::Open); })
        .StaticProperty("PmOpen", [] { return std::string(Wsdk::Chat::PmOpen); });
    // Open and PmOpen appear in Chat above too; these are the constants of the callback class.
    binding::ClassBinder<Wsdk::ChatCallback>(env, "QV.NativeCore.Wsdk.ChatCallback")
        .StaticProperty("IsRedPoint", [] { return std::string(Wsdk::ChatCallback::IsRedPoint); })
        .StaticProperty("Close", [] { return std::string(Wsdk::ChatCallback::Close); })
        .StaticProperty("Open", [] { return std::string(Wsdk::ChatCallback::Open); })
        .StaticProperty("PmOpen", [] { return std::string(Wsdk::ChatCallback::PmOpen); });
    binding::ClassBinder<Wsdk::Utility>(env, "QV.NativeCore.Wsdk.Utility")
        .StaticProperty("RequestAttCallback", [] { return std::string(Wsdk::Utility::RequestAttCallback); })
        .StaticProperty("ConfirmHasExitDialogCallback",
                        [] { return std::string(Wsdk::Utility::ConfirmHasExitDialogCallback); })
        .StaticProperty("ShowExitDialog", [] { return std::string(Wsdk::Utility::ShowExitDialog); })
        .StaticProperty("GetWsdkId", [] { return std::string(Wsdk::Utility::GetWsdkId); })
        .StaticProperty("GetTouTiaoId", [] { return std::string(Wsdk::Utility::GetTouTiaoId); })
        .StaticProperty("AppVersion", [] { return std::string(Wsdk::Utility::AppVersion); })
        .StaticProperty("ChooseSystemMedia", [] { return std::string(Wsdk::Utility::ChooseSystemMedia); });
}

}  // namespace QV::NativeCore
