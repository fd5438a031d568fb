#pragma once
// Handles to the addressable system's operations. An operation is shared: loads of one location for one type
// join the operation already under way, each join adding a reference. Releasing drops one; the last release
// destroys the operation (its destroyed notices run, its provider releases the resource, its dependencies
// are released). A handle stays a handle afterwards, but reads as invalid.
//
// Operations complete in the AsyncQueue pass after the frame they were started in, or at once when waited
// on. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceLocation.h"

namespace engine {

namespace detail {
class Operation;
}

enum class OperationStatus { None = 0, Succeeded = 1, Failed = 2 };

struct OperationError {
    std::string message;   // empty: no error
    LocationPtr location;  // the location the error is about, when known
    bool IsEmpty() const { return message.empty(); }
};

class OperationHandle {
  public:
    OperationHandle() = default;
    explicit OperationHandle(std::shared_ptr<detail::Operation> operation);

    // False for a default handle and once the operation was destroyed. Inline, with Acquire and Release: a
    // load of what is loaded already is little more than these (engine/addressables/detail/Operation.h).
    bool IsValid() const;
    bool IsDone() const;
    OperationStatus Status() const;
    // Empty results and errors for an invalid handle.
    const OperationResult& Result() const;
    const OperationError& Error() const;
    // 0 to 1; 1 once done.
    float PercentComplete() const;
    int ReferenceCount() const;
    // What the operation is, as the tracked-operations log names it.
    std::string DebugName() const;

    // Runs at once (inside this call) when the operation is done, else when it completes. An exception
    // thrown by the callback is logged.
    void OnCompleted(std::function<void(const OperationHandle&)> callback) const;
    // Runs when the last reference is released.
    void OnDestroyed(std::function<void(const OperationHandle&)> callback) const;
    // Drives the operation (and everything pending) to completion now; true when it is done.
    bool WaitForCompletion() const;

    // Joins: one more reference, released separately. Invalid stays invalid.
    OperationHandle Acquire() const;
    // Drops one reference. On an invalid handle it logs an error and does nothing.
    void Release() const;

    bool operator==(const OperationHandle& other) const { return operation_ == other.operation_; }
    const std::shared_ptr<detail::Operation>& Operation() const { return operation_; }

  private:
    static void LogInvalidRelease();

    std::shared_ptr<detail::Operation> operation_;
};

}  // namespace engine

// The operation's definition, and the inline members above.
#include "engine/addressables/detail/Operation.h"
