// How scripts see the log client's forwarders: QV.Log.WLogClientLua.
#include "net/log/WLogClientLua.h"

#include <string>
#include <string_view>

#include "binding/ClassBinder.h"

namespace QV {

void WrapWLogClientLua(binding::LuaEnv& env) {
    using Log::WLogClientLua;
    // The three senders build a std::string from the script's text by its length, so zero bytes
    // survive and the forwarder does not depend on the memory behind the view. CurrentTime's
    // result goes straight back to the script.
    binding::ClassBinder<WLogClientLua>(env, "QV.Log.WLogClientLua")
        .StaticFunction("SendEvent",
                        [](std::string_view json) { WLogClientLua::SendEvent(std::string(json)); })
        .StaticFunction("SendCacheEvent",
                        [](std::string_view json) { WLogClientLua::SendCacheEvent(std::string(json)); })
        .StaticFunction("SendFlexible",
                        [](std::string_view json) { WLogClientLua::SendFlexible(std::string(json)); })
        .StaticFunction("CurrentTime", [] { return WLogClientLua::CurrentTime(); });
}

}  // namespace QV
