#pragma once
// The text a log line gives an exception: what() of a std::exception, "unknown exception" for anything else
// thrown.

#include <exception>
#include <string>

namespace engine {

std::string ExceptionText(const std::exception_ptr& error);

}  // namespace engine
