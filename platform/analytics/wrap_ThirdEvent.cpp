// How scripts see the analytics events: QV.NativeCore.Wsdk.ThirdEvent and the vendor classes ending in
// "ForLua". The upload types and the function name stay with C++.
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "platform/analytics/AppflyerEventLog.h"
#include "platform/analytics/FacebookEventLog.h"
#include "platform/analytics/FirebaseEventLog.h"
#include "platform/analytics/ThirdEvent.h"

namespace QV::NativeCore {
namespace {

// A script argument that is either a text or a list of texts (or nil), which picks TrackEvent's form.
struct TextOrList {
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> list;
};

}  // namespace
}  // namespace QV::NativeCore

template <>
struct binding::Stack<QV::NativeCore::TextOrList> {
    static QV::NativeCore::TextOrList Get(lua_State* L, int index) {
        QV::NativeCore::TextOrList value;
        if (lua_type(L, index) == LUA_TSTRING)
            value.text = Stack<std::string>::Get(L, index);
        else if (!lua_isnoneornil(L, index))
            value.list = Stack<std::vector<std::string>>::Get(L, index);
        return value;
    }
};

namespace QV::NativeCore {
namespace {

using ThirdEvent = Wsdk::ThirdEvent;

// TrackEvent(name, providers) sends the key alone; TrackEvent(name, argsJson, providers) the caller's
// object; TrackEvent(name, amountStr, argsJson) a sum. A text third argument means the sum; a list, or
// none after a text, means the object.
void TrackEvent(const std::string& eventName, const TextOrList& second, const TextOrList& third) {
    if (third.text) {
        ThirdEvent::TrackEvent(eventName, second.text, third.text);
    } else if (second.text || third.list) {
        ThirdEvent::TrackEvent(eventName, second.text, third.list.value_or(std::vector<std::string>{}));
    } else {
        ThirdEvent::TrackEvent(eventName, second.list.value_or(std::vector<std::string>{}));
    }
}

template <typename Log>
void WrapKeyEventLogForLua(binding::LuaEnv& env, const char* name) {
    binding::ClassBinder<Log>(env, name).StaticFunction(
        "TrackEvent", [](const std::string& eventName, const std::optional<std::string>& eventValueJson) {
            if (eventValueJson)
                Log::TrackEvent(eventName, eventValueJson);
            else
                Log::TrackEvent(eventName);
        });
}

}  // namespace

void WrapThirdEvent(binding::LuaEnv& env) {
    binding::ClassBinder<ThirdEvent>(env, "QV.NativeCore.Wsdk.ThirdEvent")
        .StaticProperty("Facebook", [] { return std::string(ThirdEvent::Facebook); })
        .StaticProperty("Appsflyer", [] { return std::string(ThirdEvent::Appsflyer); })
        .StaticProperty("Firebase", [] { return std::string(ThirdEvent::Firebase); })
        .StaticFunction("TrackEvent", &TrackEvent)
        .StaticFunction("TrackPurchase", &ThirdEvent::TrackPurchase);
    WrapKeyEventLogForLua<AppflyerEventLogForLua>(env, "QV.NativeCore.AppflyerEventLogForLua");
    WrapKeyEventLogForLua<FirebaseEventLogForLua>(env, "QV.NativeCore.FirebaseEventLogForLua");
    binding::ClassBinder<FacebookEventLogForLua>(env, "QV.NativeCore.FacebookEventLogForLua")
        .StaticFunction("LogEvent",
                        [](const std::string& eventName, const std::optional<std::string>& amountStr,
                           const std::optional<std::string>& argsJson) {
                            // LogEvent(name) alone sends the key; with an amount, the sum.
                            if (!amountStr && !argsJson)
                                FacebookEventLogForLua::LogEvent(eventName);
                            else
                                FacebookEventLogForLua::LogEvent(eventName, amountStr, argsJson);
                        })
        .StaticFunction("LogPurchase", &FacebookEventLogForLua::LogPurchase);
}

}  // namespace QV::NativeCore
