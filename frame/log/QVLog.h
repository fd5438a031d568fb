#pragma once
// The two small logs over the engine's log: QV::QVLog (the client's, gated by a level) and
// QVFramework::QVLog (the foundation's, time-stamped, no gate). Both may be called from any thread.

#include <chrono>
#include <concepts>
#include <functional>
#include <span>
#include <string_view>

#include "frame/util/FormatArg.h"

namespace engine {
class Object;
}

namespace QV {

class QVLog {
  public:
    // In the engine's log-type numbering: 0 error, 1 assert, 2 warning, 3 log, 4 exception. Starts at 2.
    static int LogType();
    static void SetLogType(int type);

    // Information lines above level 2, warnings above 1, errors always; `context` names the object.
    static void Info(std::string_view msg, const engine::Object* context = nullptr);
    static void Warning(std::string_view msg, const engine::Object* context = nullptr);
    static void Error(std::string_view msg, const engine::Object* context = nullptr);

    // The format text filled with its one argument; a text that does not fit throws FormatException, but only
    // when the level lets the line through.
    static void InfoFormat(std::string_view format, const QVFramework::FormatArg& msg);
    static void WarningFormat(std::string_view format, const QVFramework::FormatArg& msg);
    static void ErrorFormat(std::string_view format, const QVFramework::FormatArg& msg);

    static void Log(std::string_view msg) { Info(msg); }
    static void LogWarning(std::string_view msg) { Warning(msg); }
    static void LogError(std::string_view msg) { Error(msg); }
    // An ordinary error line when `condition` is false, at every level; nothing is thrown.
    static void LogAssert(bool condition, std::string_view msg);
};

}  // namespace QV

namespace QVFramework {

class QVLog {
  public:
    // Local calendar time of the stamp "[MM/dd/yyyy HH:mm:ss] : ". Empty restores the system's local time.
    using Clock = std::function<std::chrono::local_seconds()>;
    static void SetClock(Clock clock);

    // With a bare message Debug writes nothing, Warning writes it stamped but unformatted, and Error writes
    // it plain. With an argument list (an empty span counts as one) the text is formatted, then stamped.
    static void Debug(std::string_view message) { (void)message; }
    static void Debug(std::string_view text, std::span<const FormatArg> args);
    template <typename A, typename... Rest>
    static void Debug(std::string_view text, const A& arg, const Rest&... rest) {
        const FormatArg list[] = {FormatArg(arg), FormatArg(rest)...};
        Debug(text, std::span<const FormatArg>(list));
    }
    template <std::same_as<bool> B, typename... Args>
    static void Debug(B print, std::string_view text, const Args&... args) {
        if (print) Debug(text, std::span<const FormatArg>(MakeList(args...)));
    }

    static void Warning(std::string_view message);
    static void Warning(std::string_view text, std::span<const FormatArg> args);
    template <typename A, typename... Rest>
    static void Warning(std::string_view text, const A& arg, const Rest&... rest) {
        const FormatArg list[] = {FormatArg(arg), FormatArg(rest)...};
        Warning(text, std::span<const FormatArg>(list));
    }

    static void Error(std::string_view message);
    static void Error(std::string_view text, std::span<const FormatArg> args);
    template <typename A, typename... Rest>
    static void Error(std::string_view text, const A& arg, const Rest&... rest) {
        const FormatArg list[] = {FormatArg(arg), FormatArg(rest)...};
        Error(text, std::span<const FormatArg>(list));
    }

    // A stamped error line when `val` is false.
    template <std::same_as<bool> B, typename... Args>
    static void LogAssert(B val, std::string_view text, const Args&... args) {
        if (!val) Error(text, std::span<const FormatArg>(MakeList(args...)));
    }

  private:
    template <typename... Args>
    struct List {
        FormatArg items[sizeof...(Args) == 0 ? 1 : sizeof...(Args)];
        size_t count;
        operator std::span<const FormatArg>() const { return {items, count}; }
    };
    template <typename... Args>
    static List<Args...> MakeList(const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return {{}, 0};
        } else {
            return {{FormatArg(args)...}, sizeof...(Args)};
        }
    }
};

}  // namespace QVFramework
