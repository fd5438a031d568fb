/*
 * Keeps one process-wide handler for task errors that nobody observed and passes each reported
 * error to it, with logging as the default.
 */
#include "engine/core/Task.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/AsyncQueue.h"
#include "engine/core/ExceptionText.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

void LogUnobserved(std::exception_ptr error) {
    Log::Error("Unobserved task exception: " + ExceptionText(error));
}

TaskErrors::Handler& CurrentHandler() {
    static TaskErrors::Handler handler = LogUnobserved;
    return handler;
}

}  // namespace

void TaskErrors::SetUnobservedHandler(Handler handler) {
    CurrentHandler() = handler ? std::move(handler) : Handler(LogUnobserved);
}

void TaskErrors::ReportUnobserved(std::exception_ptr error) {
    if (!error) return;
    // A task state reports from its destructor, where an escaping exception would end the program,
    // so whatever the handler throws is caught here.
    try {
        CurrentHandler()(error);
    } catch (...) {
        Log::Exception("Unobserved task exception handler failed: " +
                       ExceptionText(std::current_exception()));
    }
}

}  // namespace engine
