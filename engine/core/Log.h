#pragma once
// The engine's own log: callable from any thread, written to sinks, seen by an optional hook.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class Object;

class LogSink {
  public:
    virtual ~LogSink() = default;
    // Called on the thread that logged, under the log's lock: keep it short and never log from it.
    virtual void Write(LogType type, std::string_view message) = 0;
};

class Log {
  public:
    static void Write(LogType type, std::string_view message);
    // The same line, naming the engine object it is about (its name in front).
    static void Write(LogType type, std::string_view message, const Object* context);
    static void Error(std::string_view message) { Write(LogType::Error, message); }
    static void Warning(std::string_view message) { Write(LogType::Warning, message); }
    static void Info(std::string_view message) { Write(LogType::Log, message); }
    static void Exception(std::string_view message) { Write(LogType::Exception, message); }

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // The console sink is installed at start; tests may turn it off to keep their output short.
    static void SetConsoleEnabled(bool enabled);

    using Hook = std::function<void(LogType, std::string_view)>;
    // Sees every message on the thread that logged it, outside the log's lock. Returns an id for RemoveHook.
    static int AddHook(Hook hook);
    static void RemoveHook(int id);
};

// Collects lines while alive; for tests that assert what was logged.
class LogCapture {
  public:
    struct Line {
        LogType type;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    size_t Count(LogType type) const;
    void Clear();

  private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

const char* LogTypeName(LogType type);

}  // namespace engine
