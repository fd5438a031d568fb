#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace QVFramework {

// The foundation library's exception: misuse by the program itself, never caught inside the library.
class StageworkException : public std::runtime_error {
  public:
    StageworkException() : std::runtime_error("") {}
    explicit StageworkException(const std::string& message) : std::runtime_error(message) {}
    StageworkException(const std::string& message, std::exception_ptr inner)
        : std::runtime_error(message), inner_(std::move(inner)) {}

    // The exception this one wraps, or null.
    const std::exception_ptr& InnerException() const { return inner_; }

  private:
    std::exception_ptr inner_;
};

// An operation a class declares but does not carry out (a stream that cannot write, a transport that cannot
// dial an address).
class NotImplementedError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

}  // namespace QVFramework
