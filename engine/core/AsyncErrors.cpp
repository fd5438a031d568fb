/*
 * Holds errors in a queue between Report, which appends, and Flush, which logs them as exceptions
 * with their context object.
 */
#include "engine/core/AsyncErrors.h"

#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {
namespace {

struct PendingError {
    std::string message;
    Ref<Object> context;
};

std::vector<PendingError>& Queue() {
    static std::vector<PendingError> queue;
    return queue;
}

}  // namespace

void AsyncErrors::Report(std::string message, const Object* context) {
    // Held as a Ref, so a context destroyed before the flush reads empty instead of dangling; the
    // cast is there because the Ref is to a non-const Object.
    Queue().push_back({std::move(message), Ref<Object>(const_cast<Object*>(context))});
}

void AsyncErrors::Flush() {
    if (Queue().empty()) return;
    std::vector<PendingError> errors;
    errors.swap(Queue());  // a log hook may report again: that lands in the next flush
    for (const PendingError& e : errors)
        Log::Write(LogType::Exception, "Exception: " + e.message, e.context.Get());
}

bool AsyncErrors::Pending() {
    return !Queue().empty();
}

}  // namespace engine
