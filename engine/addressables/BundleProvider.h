#pragma once
// The engine's standard bundle provider ("engine.BundleProvider"): opens the bundle file at the location's
// transformed internal id with BundleOpenRequest and yields an IAssetBundleResource. Releasing the load
// unloads the bundle with every asset loaded from it.

#include <string_view>

#include "engine/addressables/ResourceProvider.h"

namespace engine {

class BundleProvider : public ResourceProviderBase {
  public:
    static constexpr std::string_view kProviderId = "engine.BundleProvider";

    BundleProvider() : ResourceProviderBase(std::string(kProviderId)) {}

    const Type* GetDefaultType(const IResourceLocation& location) const override;
    void Provide(const ProvideHandle& handle) override;
    void Release(const IResourceLocation* location, const OperationResult& asset) override;
};

}  // namespace engine
