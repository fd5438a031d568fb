#pragma once
// The base of the operations behind OperationHandle: status, result, references and the completion and
// destruction notices. Used only inside engine/addressables/.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/OperationResult.h"

namespace engine::detail {

class Operation : public std::enable_shared_from_this<Operation> {
  public:
    // Steps a synchronous wait may take before it gives up on an operation that does not move.
    static constexpr int kMaxWaitSteps = 1000;

    virtual ~Operation() = default;
    virtual std::string DebugName() const = 0;

    // Tracks the operation (one reference, the caller's) and runs Execute in the next pass, or at once.
    void Start(bool executeNow = false);

    bool IsDone() const { return done_; }
    bool IsDestroyed() const { return destroyed_; }
    OperationStatus Status() const { return status_; }
    const OperationResult& Result() const { return result_; }
    const OperationError& Error() const { return error_; }
    int ReferenceCount() const { return referenceCount_; }
    float PercentComplete() const;

    void AddCompleted(std::function<void(const OperationHandle&)> callback);
    void AddDestroyed(std::function<void(const OperationHandle&)> callback);
    // Steps this operation and everything it waits on, without frames, until it is done or nothing moves.
    // Iterative: a long chain costs no stack, and operations that wait on each other end the wait.
    bool WaitForCompletion();
    // Whether this operation, or one it waits on directly or through others, waits on target and is not done.
    bool WaitsOn(const Operation& target);

    void AddReference() { ++referenceCount_; }
    void Release() {
        // Inline: handles release far more often than operations end.
        if (referenceCount_ > 1 && !destroyed_)
            --referenceCount_;
        else
            ReleaseLast();
    }
    // Drops every reference at once.
    void ReleaseAll();

    // Ends the operation; later calls, and calls after destruction, do nothing.
    void Complete(OperationResult result, bool success, OperationError error = {});

  protected:
    virtual void Execute() = 0;
    virtual float Progress() const { return 0.0f; }
    // The operations this one waits on: a synchronous wait steps them first.
    virtual void WaitingOn(std::vector<Operation*>& operations) const { (void)operations; }
    // One step of a synchronous wait for what the operation does itself (not for WaitingOn); true when
    // something moved.
    virtual bool WaitStep() { return false; }
    // The last reference went: let go of what the operation holds. The result is still there.
    virtual void Destroy() {}
    virtual void OnCompletedHook() {}

  private:
    void RunExecute();
    // The last reference, or a release after destruction (logged).
    void ReleaseLast();
    // Calls visit for every operation not yet done that this one waits on, directly or through others, each
    // once and after those it waits on itself, then for this one.
    template <typename Visit>
    void ForEachPending(Visit&& visit);

    OperationStatus status_ = OperationStatus::None;
    OperationResult result_;
    OperationError error_;
    int referenceCount_ = 1;
    bool executed_ = false;
    bool done_ = false;
    bool destroyed_ = false;
    uint64_t serial_ = 0;
    std::vector<std::function<void(const OperationHandle&)>> completed_;
    std::vector<std::function<void(const OperationHandle&)>> destroyedCallbacks_;
};

}  // namespace engine::detail

namespace engine {

inline bool OperationHandle::IsValid() const {
    return operation_ && !operation_->IsDestroyed();
}

inline bool OperationHandle::IsDone() const {
    return IsValid() && operation_->IsDone();
}

inline OperationHandle OperationHandle::Acquire() const {
    if (IsValid()) operation_->AddReference();
    return *this;
}

inline void OperationHandle::Release() const {
    if (IsValid())
        operation_->Release();
    else
        LogInvalidRelease();
}

}  // namespace engine
