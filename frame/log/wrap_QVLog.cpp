// How scripts see both logs: QV.QVLog (level-gated) and QVFramework.QVLog (time-stamped, format arguments).
#include "frame/log/QVLog.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "engine/core/Object.h"

namespace QV::detail {

// One script value used as a format argument: nil, a boolean, a number or a text. Kind None marks a
// position past the script's last argument, so a call's argument count is known.
struct ScriptFormatArg {
    enum class Kind { None, Nil, Bool, Integer, Number, Text } kind = Kind::None;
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
            case Kind::None:
            case Kind::Nil:
                break;
        }
        return QVFramework::FormatArg(nullptr);
    }
};

}  // namespace QV::detail

namespace binding {

template <>
struct Stack<QV::detail::ScriptFormatArg> {
    static QV::detail::ScriptFormatArg Get(lua_State* L, int index) {
        using Kind = QV::detail::ScriptFormatArg::Kind;
        QV::detail::ScriptFormatArg arg;
        switch (lua_type(L, index)) {
            case LUA_TNONE:
                arg.kind = Kind::None;
                break;
            case LUA_TNIL:
                arg.kind = Kind::Nil;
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

}  // namespace binding

namespace QV {

namespace {

using detail::ScriptFormatArg;
using Arg = const ScriptFormatArg&;

// Up to this many format arguments reach the foundation log from a script.
constexpr size_t kMaxFormatArgs = 6;

// The arguments given, up to the first position past the script's last one.
struct FormatList {
    FormatList(Arg a0, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5) {
        const std::array<const ScriptFormatArg*, kMaxFormatArgs> all = {&a0, &a1, &a2, &a3, &a4, &a5};
        for (const ScriptFormatArg* a : all) {
            if (a->kind == ScriptFormatArg::Kind::None) break;
            args[count++] = a->ToArg();
        }
    }
    bool Empty() const { return count == 0; }
    std::span<const QVFramework::FormatArg> Span() const { return {args.data(), count}; }

    std::array<QVFramework::FormatArg, kMaxFormatArgs> args{};
    size_t count = 0;
};

void WrapClientLog(binding::LuaEnv& env) {
    binding::ClassBinder<QVLog>(env, "QV.QVLog")
        .StaticProperty("LogType", &QVLog::LogType, &QVLog::SetLogType)
        .StaticFunction(
            "Info", [](std::string_view msg, const engine::Object* context) { QVLog::Info(msg, context); })
        .StaticFunction("Warning", [](std::string_view msg,
                                      const engine::Object* context) { QVLog::Warning(msg, context); })
        .StaticFunction(
            "Error", [](std::string_view msg, const engine::Object* context) { QVLog::Error(msg, context); })
        .StaticFunction("InfoFormat",
                        [](std::string_view format, Arg msg) { QVLog::InfoFormat(format, msg.ToArg()); })
        .StaticFunction("WarningFormat",
                        [](std::string_view format, Arg msg) { QVLog::WarningFormat(format, msg.ToArg()); })
        .StaticFunction("ErrorFormat",
                        [](std::string_view format, Arg msg) { QVLog::ErrorFormat(format, msg.ToArg()); })
        .StaticFunction("Log", [](std::string_view msg) { QVLog::Log(msg); })
        .StaticFunction("LogWarning", [](std::string_view msg) { QVLog::LogWarning(msg); })
        .StaticFunction("LogError", [](std::string_view msg) { QVLog::LogError(msg); })
        .StaticFunction("LogAssert",
                        [](bool condition, std::string_view msg) { QVLog::LogAssert(condition, msg); });
}

void WrapFoundationLog(binding::LuaEnv& env) {
    using Log = QVFramework::QVLog;
    // With no argument after the text each takes its bare form, as in C++.
    binding::ClassBinder<Log>(env, "QVFramework.QVLog")
        .StaticFunction("Debug",
                        [](std::string_view text, Arg a0, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5) {
                            const FormatList list(a0, a1, a2, a3, a4, a5);
                            if (list.Empty())
                                Log::Debug(text);
                            else
                                Log::Debug(text, list.Span());
                        })
        .StaticFunction("Warning",
                        [](std::string_view text, Arg a0, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5) {
                            const FormatList list(a0, a1, a2, a3, a4, a5);
                            if (list.Empty())
                                Log::Warning(text);
                            else
                                Log::Warning(text, list.Span());
                        })
        .StaticFunction("Error",
                        [](std::string_view text, Arg a0, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5) {
                            const FormatList list(a0, a1, a2, a3, a4, a5);
                            if (list.Empty())
                                Log::Error(text);
                            else
                                Log::Error(text, list.Span());
                        })
        .StaticFunction("LogAssert",
                        [](bool val, std::string_view text, Arg a0, Arg a1, Arg a2, Arg a3, Arg a4) {
                            const FormatList list(a0, a1, a2, a3, a4, ScriptFormatArg{});
                            if (!val) Log::Error(text, list.Span());
                        });
}

}  // namespace

void WrapQVLog(binding::LuaEnv& env) {
    WrapClientLog(env);
    WrapFoundationLog(env);
}

}  // namespace QV
