#pragma once
// The download layer's report helper: every part of it writes to the log service through these, under the
// category "WDownload". Any thread (the log client queues).

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/util/JsonValue.h"

namespace QVFramework::Download {

class Log {
  public:
    Log() = delete;

    static constexpr std::string_view kCategory = "WDownload";

    // An error record when isError, else an information record: (category, funcName, message).
    static void ReportInfo(std::string_view funcName, std::string_view message, bool isError);
    // The engine's error log, then the error record (category, "Error", message).
    static void Error(std::string_view message);
    // The engine's exception log only.
    static void Exception(const std::exception& e);
    // Runs one piece of a worker's pass; what it throws goes to the exception log and the pass goes on.
    template <typename F>
    static void Guarded(F&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            Exception(e);
        } catch (...) {
            Exception(std::runtime_error("unknown exception"));
        }
    }
    // The information record (category, "ResourceUpdateFailed-" + cdn, message).
    static void ReportResourceFailed(std::string_view message, std::string_view cdn);
    // A named event: the record (eventName, "", the JSON of `fields` in their insertion order), an error
    // record when eventType is "error", else an information record.
    static void ReportInfoByEvent(std::string_view eventName, const JsonDictionary& fields,
                                  std::string_view eventType);
};

}  // namespace QVFramework::Download
