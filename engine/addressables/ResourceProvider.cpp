/*
 * Forwards a provider's calls to the load operation behind its handle. The handle holds a weak
 * pointer, so a provider that keeps one around does not keep the load alive. The queries and
 * setters first go through Live, which turns that pointer into an owning one for the length of the
 * call.
 */
#include "engine/addressables/ResourceProvider.h"

#include "engine/addressables/detail/Operations.h"

namespace engine {

namespace {

// The load behind a handle, while it still takes calls.
std::shared_ptr<detail::ProviderOperation> Live(const std::weak_ptr<detail::ProviderOperation>& weak) {
    // A destroyed operation can stay in memory while others still point to it, so the flag is
    // tested as well as the pointer.
    auto operation = weak.lock();
    if (!operation || operation->IsDestroyed()) return nullptr;
    return operation;
}

}  // namespace

bool ProvideHandle::IsValid() const {
    return Live(operation_) != nullptr;
}

LocationPtr ProvideHandle::Location() const {
    auto operation = Live(operation_);
    return operation ? operation->Location() : nullptr;
}

const Type* ProvideHandle::RequestedType() const {
    auto operation = Live(operation_);
    return operation ? operation->RequestedType() : nullptr;
}

void ProvideHandle::GetDependencies(std::vector<OperationResult>& results) const {
    results.clear();
    if (auto operation = Live(operation_)) operation->DependencyResults(results);
}

void ProvideHandle::SetProgressCallback(std::function<float()> callback) const {
    // Completion drops the hooks; one stored afterwards would hold on to its captures until the
    // load is destroyed.
    if (auto operation = Live(operation_); operation && !operation->IsDone())
        operation->SetProgressHook(std::move(callback));
}

void ProvideHandle::SetWaitForCompletionCallback(std::function<bool()> callback) const {
    if (auto operation = Live(operation_); operation && !operation->IsDone())
        operation->SetWaitHook(std::move(callback));
}

void ProvideHandle::Complete(OperationResult result, bool success, OperationError error) const {
    if (auto operation = Live(operation_)) operation->Complete(std::move(result), success, std::move(error));
}

}  // namespace engine
