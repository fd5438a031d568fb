/*
 * Forwards calls on a handle to the shared operation behind it and gives an empty answer when the
 * handle is invalid. A destroyed operation counts as invalid too, so a stale handle can still be
 * queried.
 */
#include "engine/addressables/OperationHandle.h"

#include "engine/addressables/detail/Operations.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// The getters return references, so the answers for an invalid handle must be objects that outlive
// the call.
const OperationResult kNoResult;
const OperationError kNoError;
}  // namespace

OperationHandle::OperationHandle(std::shared_ptr<detail::Operation> operation)
    : operation_(std::move(operation)) {}

OperationStatus OperationHandle::Status() const {
    return IsValid() ? operation_->Status() : OperationStatus::None;
}

const OperationResult& OperationHandle::Result() const {
    return IsValid() ? operation_->Result() : kNoResult;
}

const OperationError& OperationHandle::Error() const {
    return IsValid() ? operation_->Error() : kNoError;
}

float OperationHandle::PercentComplete() const {
    return IsValid() ? operation_->PercentComplete() : 0.0f;
}

int OperationHandle::ReferenceCount() const {
    return IsValid() ? operation_->ReferenceCount() : 0;
}

// Tests only the pointer, not IsValid, so a handle can still name its operation after that was
// destroyed.
std::string OperationHandle::DebugName() const {
    return operation_ ? operation_->DebugName() : std::string();
}

// On an invalid handle the callback is dropped and never runs.
void OperationHandle::OnCompleted(std::function<void(const OperationHandle&)> callback) const {
    if (IsValid()) operation_->AddCompleted(std::move(callback));
}

void OperationHandle::OnDestroyed(std::function<void(const OperationHandle&)> callback) const {
    if (IsValid()) operation_->AddDestroyed(std::move(callback));
}

bool OperationHandle::WaitForCompletion() const {
    return IsValid() && operation_->WaitForCompletion();
}

void OperationHandle::LogInvalidRelease() {
    Log::Error("Addressables: Release of an invalid operation handle");
}

}  // namespace engine
