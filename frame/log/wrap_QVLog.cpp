// How scripts see both logs: QV.QVLog (level-gated, any value as the message) and QVFramework.QVLog
// (time-stamped, any number of format arguments).
#include "frame/log/QVLog.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "engine/core/Object.h"
#include "frame/util/QVUtility.h"

namespace QV::detail {

// One script value used as a format argument: nil, a boolean, a number or a text.
struct ScriptFormatArg {
    enum class Kind { Nil, Bool, Integer, Number, Text } kind = Kind::Nil;
    bool boolean = false;
    int64_t integer = 0;
    double number = 0.0;
    std::string text;

    // Refers to this record: keep it alive while the argument is used.
    QVFramework::FormatArg ToArg() const {
        switch (kind) {
            case Kind::Bool:
                return QVFramework::FormatArg(boolean);
            case Kind::Integer:
                return QVFramework::FormatArg(integer);
            case Kind::Number:
                return QVFramework::FormatArg(number);
            case Kind::Text:
                return QVFramework::FormatArg(text);
            case Kind::Nil:
                break;
        }
        return QVFramework::FormatArg(nullptr);
    }
};

// The object message of the client log: any script value, as text. A string stays in the script's value,
// alive while the call runs; any other value is turned into text of its own.
struct ScriptMessage {
    std::string_view script;
    std::optional<std::string> owned;
    std::string_view Text() const { return owned ? std::string_view(*owned) : script; }
};

// The text of a value that is no string: nil is "Null", booleans "True" and "False", numbers as the
// format item {0} writes them, anything else its tostring (its __tostring, run protected).
std::string ObjectText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return "Null";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0 ? "True" : "False";
        case LUA_TNUMBER:
            if (lua_isinteger(L, index))
                return QVFramework::QVUtility::Format("{0}", static_cast<int64_t>(lua_tointeger(L, index)));
            return QVFramework::QVUtility::Format("{0}", static_cast<double>(lua_tonumber(L, index)));
        default:
            break;
    }
    index = lua_absindex(L, index);
    binding::detail::EnsureStack(L, 3);
    lua_pushcfunction(L, [](lua_State* s) -> int {
        luaL_tolstring(s, 1, nullptr);
        return 1;
    });
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
    }
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    std::string out(text, size);
    lua_pop(L, 1);
    return out;
}

}  // namespace QV::detail

namespace binding {

template <>
struct Stack<QV::detail::ScriptFormatArg> {
    static QV::detail::ScriptFormatArg Get(lua_State* L, int index) {
        using Kind = QV::detail::ScriptFormatArg::Kind;
        QV::detail::ScriptFormatArg arg;
        switch (lua_type(L, index)) {
            case LUA_TNONE:
            case LUA_TNIL:
                break;
            case LUA_TBOOLEAN:
                arg.kind = Kind::Bool;
                arg.boolean = lua_toboolean(L, index) != 0;
                break;
            case LUA_TNUMBER:
                if (lua_isinteger(L, index)) {
                    arg.kind = Kind::Integer;
                    arg.integer = lua_tointeger(L, index);
                } else {
                    arg.kind = Kind::Number;
                    arg.number = lua_tonumber(L, index);
                }
                break;
            case LUA_TSTRING:
                arg.kind = Kind::Text;
                arg.text = Stack<std::string>::Get(L, index);
                break;
            default:
                detail::ThrowTypeError(L, index, "nil, boolean, number or string");
        }
        return arg;
    }
};

template <>
struct Stack<QV::detail::ScriptMessage> {
    static QV::detail::ScriptMessage Get(lua_State* L, int index) {
        QV::detail::ScriptMessage message;
        if (lua_type(L, index) == LUA_TSTRING)
            message.script = Stack<std::string_view>::Get(L, index);
        else
            message.owned = QV::detail::ObjectText(L, index);
        return message;
    }
};

}  // namespace binding

namespace QV {

namespace {

using detail::ScriptFormatArg;
using detail::ScriptMessage;
using Message = const ScriptMessage&;

// The one argument of the client log's format forms: nil, booleans and numbers format as themselves, any
// other value as its object text.
ScriptFormatArg ObjectArg(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE || type == LUA_TUSERDATA || type == LUA_TFUNCTION || type == LUA_TTHREAD ||
        type == LUA_TLIGHTUSERDATA) {
        ScriptFormatArg arg;
        arg.kind = ScriptFormatArg::Kind::Text;
        arg.text = detail::ObjectText(L, index);
        return arg;
    }
    return binding::Stack<ScriptFormatArg>::Get(L, index);
}

struct ObjectFormatArg {
    ScriptFormatArg arg;
};

}  // namespace
}  // namespace QV

template <>
struct binding::Stack<QV::ObjectFormatArg> {
    static QV::ObjectFormatArg Get(lua_State* L, int index) { return {QV::ObjectArg(L, index)}; }
};

namespace QV {
namespace {

using FormatMessage = const ObjectFormatArg&;

void WrapClientLog(binding::LuaEnv& env) {
    binding::ClassBinder<QVLog>(env, "QV.QVLog")
        .StaticProperty("LogType", &QVLog::LogType, &QVLog::SetLogType)
        .StaticFunction("Info",
                        [](Message msg, const engine::Object* context) { QVLog::Info(msg.Text(), context); })
        .StaticFunction("Warning", [](Message msg,
                                      const engine::Object* context) { QVLog::Warning(msg.Text(), context); })
        .StaticFunction("Error",
                        [](Message msg, const engine::Object* context) { QVLog::Error(msg.Text(), context); })
        .StaticFunction("InfoFormat", [](std::string_view format,
                                         FormatMessage msg) { QVLog::InfoFormat(format, msg.arg.ToArg()); })
        .StaticFunction(
            "WarningFormat",
            [](std::string_view format, FormatMessage msg) { QVLog::WarningFormat(format, msg.arg.ToArg()); })
        .StaticFunction("ErrorFormat", [](std::string_view format,
                                          FormatMessage msg) { QVLog::ErrorFormat(format, msg.arg.ToArg()); })
        .StaticFunction("Log", [](Message msg) { QVLog::Log(msg.Text()); })
        .StaticFunction("LogWarning", [](Message msg) { QVLog::LogWarning(msg.Text()); })
        .StaticFunction("LogError", [](Message msg) { QVLog::LogError(msg.Text()); })
        .StaticFunction("LogAssert",
                        [](bool condition, Message msg) { QVLog::LogAssert(condition, msg.Text()); });
}

// QVFramework.QVLog's operations take a variable number of arguments, so they are C functions of their own
// rather than bound callables of a fixed arity.
enum class FoundationOp { Debug, Warning, Error, LogAssert };

std::string BadArgument(int number, const char* function, const std::string& reason) {
    return "bad argument #" + std::to_string(number) + " to 'QVFramework.QVLog." + function + "' (" + reason +
           ")";
}

template <FoundationOp Op>
int FoundationLogBody(lua_State* L) {
    using Log = QVFramework::QVLog;
    constexpr const char* kName = Op == FoundationOp::Debug     ? "Debug"
                                  : Op == FoundationOp::Warning ? "Warning"
                                  : Op == FoundationOp::Error   ? "Error"
                                                                : "LogAssert";
    const int top = lua_gettop(L);
    int textAt = 1;
    bool write = true;
    // Debug(print, text, ...) and LogAssert(val, text, ...) always format, also with no argument after it.
    bool formatted = false;
    if (Op == FoundationOp::LogAssert || (Op == FoundationOp::Debug && lua_type(L, 1) == LUA_TBOOLEAN)) {
        if (lua_type(L, 1) != LUA_TBOOLEAN)
            throw std::invalid_argument(
                BadArgument(1, kName, "boolean expected, got " + binding::detail::TypeNameAt(L, 1)));
        const bool flag = lua_toboolean(L, 1) != 0;
        write = Op == FoundationOp::LogAssert ? !flag : flag;
        textAt = 2;
        formatted = true;
    }
    std::string text;
    std::vector<ScriptFormatArg> args;
    try {
        text = binding::Stack<std::string>::Get(L, textAt);
    } catch (const binding::detail::TypeError& e) {
        throw std::invalid_argument(BadArgument(textAt, kName, e.what()));
    }
    for (int i = textAt + 1; i <= top; ++i) {
        try {
            args.push_back(binding::Stack<ScriptFormatArg>::Get(L, i));
        } catch (const binding::detail::TypeError& e) {
            throw std::invalid_argument(BadArgument(i, kName, e.what()));
        }
    }
    if (!write) return 0;
    std::vector<QVFramework::FormatArg> list;
    list.reserve(args.size());
    for (const ScriptFormatArg& a : args) list.push_back(a.ToArg());
    const std::span<const QVFramework::FormatArg> span(list);
    formatted = formatted || !list.empty();
    if constexpr (Op == FoundationOp::Debug) {
        if (formatted) Log::Debug(text, span);
    } else if constexpr (Op == FoundationOp::Warning) {
        formatted ? Log::Warning(text, span) : Log::Warning(text);
    } else {
        formatted ? Log::Error(text, span) : Log::Error(text);
    }
    return 0;
}

void WrapFoundationLog(binding::LuaEnv& env) {
    binding::ClassBinder<QVFramework::QVLog>(env, "QVFramework.QVLog");
    lua_State* L = env.State();
    binding::detail::CallScope scope(env.SharedState().get());
    binding::detail::EnsureStack(L, 3);
    lua_getglobal(L, "QVFramework");
    lua_getfield(L, -1, "QVLog");
    // With no argument after the text each takes its bare form, as in C++.
    lua_pushcfunction(L, &binding::detail::Thunk<&FoundationLogBody<FoundationOp::Debug>>);
    lua_setfield(L, -2, "Debug");
    lua_pushcfunction(L, &binding::detail::Thunk<&FoundationLogBody<FoundationOp::Warning>>);
    lua_setfield(L, -2, "Warning");
    lua_pushcfunction(L, &binding::detail::Thunk<&FoundationLogBody<FoundationOp::Error>>);
    lua_setfield(L, -2, "Error");
    lua_pushcfunction(L, &binding::detail::Thunk<&FoundationLogBody<FoundationOp::LogAssert>>);
    lua_setfield(L, -2, "LogAssert");
}

}  // namespace

void WrapQVLog(binding::LuaEnv& env) {
    WrapClientLog(env);
    WrapFoundationLog(env);
}

}  // namespace QV
