#pragma once
// Resource providers load what a location names, for the addressable system. The system finds a location's
// provider by its ProviderId(), loads the location's dependencies first, and then calls Provide with a
// ProvideHandle; the provider completes the handle, at once or later, with the result.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceLocation.h"

namespace engine {

namespace detail {
class ProviderOperation;
}

enum class ProviderBehaviourFlags : uint32_t {
    None = 0,
    // Provide is called also when a dependency failed (its result is then null); otherwise the operation
    // fails without calling the provider.
    CanProvideWithFailedDependencies = 1,
};

// The provider's side of one load. Copies refer to the same load; once the load is completed or destroyed
// the handle does nothing.
class ProvideHandle {
  public:
    ProvideHandle() = default;

    bool IsValid() const;
    // Null for an invalid handle.
    LocationPtr Location() const;
    const Type* RequestedType() const;
    // The results of the location's dependencies, in the location's order (null for a failed one).
    void GetDependencies(std::vector<OperationResult>& results) const;

    // Hooks the operation calls while it runs: its progress (0 to 1), and when a caller waits for it (return
    // true once the load is complete).
    void SetProgressCallback(std::function<float()> callback) const;
    void SetWaitForCompletionCallback(std::function<bool()> callback) const;

    // Ends the load; only the first call counts.
    void Complete(OperationResult result, bool success, OperationError error = {}) const;

  private:
    friend class detail::ProviderOperation;
    explicit ProvideHandle(std::weak_ptr<detail::ProviderOperation> operation)
        : operation_(std::move(operation)) {}
    std::weak_ptr<detail::ProviderOperation> operation_;
};

class IResourceProvider {
  public:
    virtual ~IResourceProvider() = default;
    virtual const std::string& ProviderId() const = 0;
    // The type a dependency of this provider is loaded as.
    virtual const Type* GetDefaultType(const IResourceLocation& location) const = 0;
    virtual void Provide(const ProvideHandle& handle) = 0;
    // When the last reference to a load is released, with what it yielded (null when it yielded nothing).
    // The location is never null when the system calls it; an exception is logged.
    virtual void Release(const IResourceLocation* location, const OperationResult& asset) = 0;
    virtual ProviderBehaviourFlags BehaviourFlags() const { return ProviderBehaviourFlags::None; }
};

class ResourceProviderBase : public IResourceProvider {
  public:
    explicit ResourceProviderBase(std::string providerId) : providerId_(std::move(providerId)) {}

    const std::string& ProviderId() const override { return providerId_; }
    // The location's own type.
    const Type* GetDefaultType(const IResourceLocation& location) const override {
        return location.ResourceType();
    }
    void Release(const IResourceLocation* /*location*/, const OperationResult& /*asset*/) override {}

  private:
    std::string providerId_;
};

}  // namespace engine
