/*
 * Composes the what() text once, at construction, and keeps its two parts separately.
 */
#include "binding/LuaException.h"

#include <utility>

namespace binding {

namespace {
std::string Join(const std::string& message, const std::string& traceback) {
    return traceback.empty() ? message : message + "\n" + traceback;
}
}  // namespace

// The base is initialised first, so Join reads both strings before the moves empty them.
LuaException::LuaException(std::string message, std::string traceback)
    : std::runtime_error(Join(message, traceback)),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

}  // namespace binding
