/*
 * Sends each message to the console, then to the sinks, then to the hooks, all on the calling
 * thread. The console and sinks run under one mutex, so their lines keep one order across threads.
 * Hooks have their own mutex, which guards only their list and is released before they run.
 * LogCapture is a sink that registers itself for its lifetime and stores lines for later queries.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/core/Object.h"

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    bool consoleEnabled = true;
    std::mutex hookMutex;
    // Ordered by id, and ids only grow, so hooks run in the order they were added.
    std::map<int, std::shared_ptr<Log::Hook>> hooks;
    int nextHookId = 1;
};

LogState& State() {
    static LogState* state = new LogState();  // outlives every static that logs while being destroyed
    return *state;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "?";
}

void Log::Write(LogType type, std::string_view message) {
    LogState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.consoleEnabled) {
            FILE* out = (type == LogType::Log) ? stdout : stderr;
            // The precision bounds the read, because a string_view need not end in a zero byte.
            std::fprintf(out, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()),
                         message.data());
            // Flushed per line so the text is already out if the process dies right after.
            std::fflush(out);
        }
        for (const auto& sink : state.sinks) sink->Write(type, message);
    }
    // Copied so that a hook may log, add or remove hooks without deadlock. The shared pointers
    // keep a hook alive if it is removed during the calls; it may still get this message after
    // RemoveHook returns. A hook that logs is called again for its own message.
    std::vector<std::shared_ptr<Hook>> hooks;
    {
        std::lock_guard lock(state.hookMutex);
        for (const auto& [id, hook] : state.hooks) hooks.push_back(hook);
    }
    for (const auto& hook : hooks) (*hook)(type, message);
}

void Log::Write(LogType type, std::string_view message, const Object* context) {
    if (context == nullptr) {
        Write(type, message);
        return;
    }
    std::string line;
    // The 3 covers "<" and "> ".
    line.reserve(context->Name().size() + message.size() + 3);
    line.append("<").append(context->Name()).append("> ").append(message);
    Write(type, line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(std::move(sink));
}

// Waits for a Write that is going through the sinks, so once this returns the sink gets no more
// messages. Calling it from inside a sink would deadlock on the same mutex.
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(State().mutex);
    auto& sinks = State().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().consoleEnabled = enabled;
}

int Log::AddHook(Hook hook) {
    std::lock_guard lock(State().hookMutex);
    int id = State().nextHookId++;
    State().hooks.emplace(id, std::make_shared<Hook>(std::move(hook)));
    return id;
}

void Log::RemoveHook(int id) {
    std::lock_guard lock(State().hookMutex);
    State().hooks.erase(id);
}

// Needs its own mutex because the queries read the lines without holding the log's lock.
class LogCapture::Sink : public LogSink {
  public:
    void Write(LogType type, std::string_view message) override {
        std::lock_guard lock(mutex);
        lines.push_back({type, std::string(message)});
    }
    mutable std::mutex mutex;
    std::vector<Line> lines;  // guarded by mutex
};

// The log shares ownership of the sink, so the destructor must remove it or it would go on
// collecting.
LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    Log::AddSink(sink_);
}
LogCapture::~LogCapture() {
    Log::RemoveSink(sink_);
}

// Returns a copy made under the lock, so the caller can walk it while other threads log.
std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
}

// Matches a substring within a single line; text spread over two messages is not found.
bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(sink_->mutex);
    return std::any_of(sink_->lines.begin(), sink_->lines.end(),
                       [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}

bool LogCapture::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(sink_->mutex);
    return std::any_of(sink_->lines.begin(), sink_->lines.end(), [&](const Line& l) {
        return l.type == type && l.text.find(text) != std::string::npos;
    });
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<size_t>(std::count_if(sink_->lines.begin(), sink_->lines.end(),
                                             [&](const Line& l) { return l.type == type; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->lines.clear();
}

}  // namespace engine
